#pragma once

#include "editor/EditorState.h"

#include <optional>
#include <string>

namespace qx {

// One --keep FONT=SPEC argument: a font index 1..16 or a font's name, the groups it keeps and the codes it
// adds and drops.
struct TKeepArg {
    std::string Font;
    TFontOptions Options;     // the groups kept: the defaults when SPEC names none
    bool NamesGroups = false; // SPEC names a group, or is empty (no group)
    TCodeChoice Codes;
};

// Parses "FONT=SPEC", SPEC a comma list of items read without regard to case:
// - groups: digits, upper, lower, special, or all, or none: the groups kept; or those names each with a
//   + or a -, added to or removed from the defaults (digits and upper case);
// - codes: +CODES adds, -CODES drops, a bare CODES adds; CODES is a code in decimal or hex (58, 0x3A) or a
//   range of them (0x41-0x46, 48-57), control codes (0..31) and codes past 255 refused.
// A later item on a code wins over an earlier one. Throws std::invalid_argument with a message for the
// user that names the item.
TKeepArg ParseKeep(const std::string& text);

// A font's choice as --keep's SPEC: "digits,upper,+0x3A,-0x80-0xFF" ("none" for no group).
std::string KeepSpecText(const TFontOptions& options, const TCodeChoice& codes);

// The font index a --keep names: an index 1..16, else the one font whose name matches without regard to
// case. Throws std::invalid_argument listing the candidates when no font or several match.
int ResolveKeepFont(const TQxImage& image, const std::string& font, const std::string& option = "--keep");

// "digits,upper" and so on; "none" when no group is kept.
std::string GroupsText(const TFontOptions& options);

} // namespace qx
