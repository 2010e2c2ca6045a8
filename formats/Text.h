#pragma once

#include <cstddef>
#include <string>

namespace qx {

// Latin-1 bytes to UTF-8, for showing names.
std::string Latin1ToUtf8(const std::string& latin1);
// A UTF-8 text made safe for a terminal: bytes below 0x20, 0x7F and the code points U+0080..U+009F are
// shown as \xNN (the code point), as ls and git quote them; everything else is kept.
std::string EscapeControls(const std::string& utf8);
// The characters of a UTF-8 text (continuation bytes not counted).
std::size_t Utf8Chars(const std::string& utf8);

} // namespace qx
