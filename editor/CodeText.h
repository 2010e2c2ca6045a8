#pragma once

#include "Groups.h"

#include <string>
#include <string_view>

namespace qx {

// Codes as people type them on the command line and in the job file: a code in decimal or hex (58, 0x3A),
// a character in single quotes (':', 'A', 'é': U+0020..U+00FF, the code of its number), or a range of
// them (0x41-0x46, 48-57, 'A'-'Z', the two ends in any of these forms). Control codes (0..31) and codes
// past 255 are not codes a choice can name.

struct TCodeRange {
    int First = 0, Last = 0; // both included
};

// Reads one code or range, read without regard to case. Throws std::invalid_argument saying what is wrong
// with `text` ("\"0x46-0x41\" is a range that runs backwards"), for the caller to say where it was.
TCodeRange ParseCodeRange(std::string_view text);

// Whether `text` has the form of codes rather than of a group's name: it starts with a digit or a quote.
bool LooksLikeCodes(std::string_view text);

// "0x41-0x46,0x5A": a set of codes as ranges in hex, each item after `sign` ("+", "-" or none); empty for
// none.
std::string CodeRangesText(const TCodeSet& codes, std::string_view sign = {});

// "0x41"
std::string HexCode(int code);

} // namespace qx
