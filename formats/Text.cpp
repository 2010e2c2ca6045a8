/*
 * Three stateless passes over text bytes, none of which validates UTF-8. EscapeControls expects
 * UTF-8, so Latin-1 names must go through Latin1ToUtf8 first, or a raw 0x85 would pass unescaped.
 */
#include "Text.h"

namespace qx {

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size() * 2);
    for (const char ch : latin1) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            // Two bytes suffice up to 0xFF: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

std::size_t Utf8Chars(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char ch : utf8)
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
            ++count;
    return count;
}

std::string EscapeControls(const std::string& utf8)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    auto escape = [&](unsigned code) {
        out += "\\x";
        out += Hex[code >> 4];
        out += Hex[code & 15];
    };
    for (std::size_t k = 0; k < utf8.size(); ++k) {
        const auto b = static_cast<unsigned char>(utf8[k]);
        // The 0 after the last byte fails the range test below, so a trailing 0xC2 is kept.
        const auto next = k + 1 < utf8.size() ? static_cast<unsigned char>(utf8[k + 1]) : 0u;
        if (b < 0x20 || b == 0x7F) {
            escape(b);
        } else if (b == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // After 0xC2 the second byte equals the code point: C2 85 shows as \x85.
            escape(next);
            ++k;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

} // namespace qx
