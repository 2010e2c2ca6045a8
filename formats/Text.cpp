#include "Text.h"

#include <algorithm>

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

namespace {

// The length of the UTF-8 character that starts at `k`, 0 when the bytes there are not one (a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a code point past U+10FFFF).
std::size_t Utf8Length(std::string_view s, std::size_t k)
{
    const auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned b = at(k);
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF; // the second byte's range
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (at(k + 1) < low || at(k + 1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (at(k + i) < 0x80 || at(k + i) > 0xBF)
            return 0;
    return n;
}

// Whether a code point is one of the controls of bidirectional text (embeddings, overrides, isolates, the
// marks), which make a terminal show the text around them in another order than it has.
bool BidiControl(unsigned code)
{
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E ||
           code == 0x200F || code == 0x061C;
}

// The code point of the UTF-8 character of `n` bytes at `k` (a valid one).
unsigned CodePointAt(std::string_view s, std::size_t k, std::size_t n)
{
    static constexpr unsigned LeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned code = static_cast<unsigned char>(s[k]) & LeadMask[n];
    for (std::size_t i = 1; i < n; ++i)
        code = code << 6 | (static_cast<unsigned char>(s[k + i]) & 0x3F);
    return code;
}

} // namespace

std::string EscapeControls(std::string_view utf8, TEscapeStyle style)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    static constexpr char HexLower[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    auto escape = [&](unsigned code) {
        if (style == TEscapeStyle::Json) {
            out += "\\u00";
            out += HexLower[code >> 4];
            out += HexLower[code & 15];
        } else {
            out += "\\x";
            out += Hex[code >> 4];
            out += Hex[code & 15];
        }
    };
    // \uNNNN in both styles: text has no shorter form for a character past U+00FF.
    auto escapeWide = [&](unsigned code) {
        const char* const digits = style == TEscapeStyle::Json ? HexLower : Hex;
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(code >> shift) & 15];
    };
    for (std::size_t k = 0; k < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[k]);
        const std::size_t n = Utf8Length(utf8, k);
        if (n == 0) {
            if (style == TEscapeStyle::Json)
                out += "\xEF\xBF\xBD"; // U+FFFD, as the encoder replaces such bytes
            else
                escape(b);
            ++k;
            continue;
        }
        if (style == TEscapeStyle::Json && b == '\\' && k + 1 < utf8.size()) {
            // An escape the encoder wrote: its short forms of C0 controls (\n, \t, ...) become \u00NN as
            // the others are; \" and \\ stay.
            const char* const Short = "b\bf\fn\nr\rt\t";
            const char* const at = std::char_traits<char>::find(Short, 10, utf8[k + 1]);
            if (at != nullptr && (at - Short) % 2 == 0)
                escape(static_cast<unsigned char>(at[1]));
            else
                out.append(utf8.substr(k, 2));
            k += 2;
            continue;
        }
        if ((b < 0x20 && style == TEscapeStyle::Text) || b == 0x7F)
            escape(b);
        else if (b == 0xC2 && static_cast<unsigned char>(utf8[k + 1]) <= 0x9F)
            escape(static_cast<unsigned char>(utf8[k + 1]));
        else if (n > 1 && BidiControl(CodePointAt(utf8, k, n)))
            escapeWide(CodePointAt(utf8, k, n));
        else
            out.append(utf8.substr(k, n));
        k += n;
    }
    return out;
}

// The number of single-character edits (insert, delete, replace, swap of neighbours) from a to b.
namespace {

std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

std::string NearestName(const std::string& typed, const std::vector<std::string>& names)
{
    std::vector<std::string> starting;
    for (const std::string& n : names)
        if (n.size() > typed.size() && n.compare(0, typed.size(), typed) == 0)
            starting.push_back(n);
    if (starting.size() == 1 && typed.find_first_not_of('-') != std::string::npos)
        return starting.front();
    std::string best;
    if (typed.size() - std::min(typed.size(), typed.find_first_not_of('-')) < 3)
        return best; // too short to tell a slip from another word
    std::size_t bestDistance = std::max<std::size_t>(1, typed.size() / 3) + 1;
    for (const std::string& n : names) {
        const std::size_t distance = EditDistance(typed, n);
        if (distance < bestDistance) {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

std::string AsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace qx
