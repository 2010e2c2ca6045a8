#pragma once

#include "editor/EditorState.h"

#include <optional>
#include <string>

namespace qx {

// One --keep FONT=GROUPS argument: a font index 1..16 or a font's exact name, and the groups it keeps.
struct TKeepArg {
    std::string Font;
    TFontOptions Options;
};

// Parses "FONT=GROUPS", GROUPS a comma list of digits, upper, lower, special, or all, or none.
// Throws std::invalid_argument with a message for the user.
TKeepArg ParseKeep(const std::string& text);

// The font index a --keep names: an index 1..16, else a font's exact name; nullopt when none matches.
std::optional<int> ResolveKeepFont(const TQxImage& image, const std::string& font);

// "digits,upper" and so on; "none" when no group is kept.
std::string GroupsText(const TFontOptions& options);

} // namespace qx
