#include "CodeText.h"

#include "formats/Text.h"

#include <charconv>
#include <optional>
#include <stdexcept>

namespace qx {

namespace {

// "58", "0x3A": a number, or nullopt when the text is none. Numbers past 0xFFFF read as 0xFFFF (past 255
// either way).
std::optional<int> ParseNumber(std::string_view text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    if (first == last)
        return std::nullopt;
    unsigned long value = 0;
    const auto [end, ec] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    return ec == std::errc::result_out_of_range || value > 0xFFFF ? 0xFFFF : static_cast<int>(value);
}

// The length of a character in single quotes at the start of `text` ('A', '\xC3\xA9': one character of
// U+0020..U+00FF in UTF-8, or any one byte), and its code; 0 when there is none.
std::size_t QuotedCharacter(std::string_view text, int& code)
{
    if (text.size() < 3 || text[0] != '\'')
        return 0;
    const auto b = static_cast<unsigned char>(text[1]);
    if (text[2] == '\'') {
        code = b;
        return 3;
    }
    const auto c = text.size() >= 4 ? static_cast<unsigned char>(text[2]) : 0u;
    if ((b == 0xC2 || b == 0xC3) && (c & 0xC0u) == 0x80u && text[3] == '\'') {
        code = static_cast<int>((b & 0x1Fu) << 6 | (c & 0x3Fu));
        return 4;
    }
    code = -1; // a character no code holds, or more than one
    const std::size_t close = text.find('\'', 1);
    return close == std::string_view::npos ? 0 : close + 1;
}

// One end of a range: a number or a quoted character; nullopt when `text` is neither.
std::optional<int> ParseCode(std::string_view text)
{
    int code = 0;
    if (const std::size_t n = QuotedCharacter(text, code); n > 0)
        return n == text.size() ? std::optional<int>(code) : std::nullopt;
    return ParseNumber(text);
}

} // namespace

TCodeRange ParseCodeRange(std::string_view text)
{
    const std::string quoted = "\"" + EscapeControls(text) + "\""; // safe on a terminal
    // The dash between the ends, past a first end in quotes ('-'-'/').
    int ignored = 0;
    const auto dash = text.find('-', QuotedCharacter(text, ignored));
    const std::optional<int> first = ParseCode(text.substr(0, dash));
    const std::optional<int> last = dash == std::string_view::npos ? first : ParseCode(text.substr(dash + 1));
    if (!first || !last)
        throw std::invalid_argument(quoted +
                                    " is not a code (a number in decimal or hex, as 58 or 0x3A, or a character in "
                                    "quotes, as ':') or a range of codes (as 0x41-0x46 or 'A'-'F')");
    for (const int code : {*first, *last}) {
        if (code < 0)
            throw std::invalid_argument(quoted + " does not hold one character of U+0020 to U+00FF in its quotes: "
                                                 "the target's codes are 0 to 255");
        if (code >= CodeCount)
            throw std::invalid_argument(quoted + " names a code past 255");
        if (IsControlCode(code))
            throw std::invalid_argument(quoted + " names the control code " + std::to_string(code) +
                                        ", which is never kept: codes run from 32 to 255");
    }
    if (*first > *last)
        throw std::invalid_argument(quoted + " is a range that runs backwards");
    return {*first, *last};
}

bool LooksLikeCodes(std::string_view text)
{
    return !text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '\'');
}

std::string HexCode(int code)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    return std::string("0x") + Digits[(code >> 4) & 0xF] + Digits[code & 0xF];
}

std::string CodeRangesText(const TCodeSet& codes, std::string_view sign)
{
    std::string text;
    for (int c = 0; c < CodeCount;) {
        if (!codes.test(static_cast<std::size_t>(c))) {
            ++c;
            continue;
        }
        int last = c;
        while (last + 1 < CodeCount && codes.test(static_cast<std::size_t>(last) + 1))
            ++last;
        text += (text.empty() ? "" : ",") + std::string(sign) + HexCode(c) + (last > c ? "-" + HexCode(last) : "");
        c = last + 1;
    }
    return text;
}

} // namespace qx
