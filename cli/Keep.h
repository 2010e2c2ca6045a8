#pragma once

#include "editor/EditorState.h"

#include <optional>
#include <string>

namespace qx {

// One --keep FONT=GROUPS argument: a font index 1..16 or a font's name, and the groups it keeps.
struct TKeepArg {
    std::string Font;
    TFontOptions Options;
};

// Parses "FONT=GROUPS", GROUPS a comma list of digits, upper, lower, special, or all, or none: the groups
// kept; or a comma list of those names each with a + or a -, added to or removed from the defaults (digits
// and upper case). Group names are read without regard to case. Throws std::invalid_argument with a
// message for the user.
TKeepArg ParseKeep(const std::string& text);

// The font index a --keep names: an index 1..16, else the one font whose name matches without regard to
// case. Throws std::invalid_argument listing the candidates when no font or several match.
int ResolveKeepFont(const TQxImage& image, const std::string& font);

// "digits,upper" and so on; "none" when no group is kept.
std::string GroupsText(const TFontOptions& options);

} // namespace qx
