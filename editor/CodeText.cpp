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

} // namespace

TCodeRange ParseCodeRange(std::string_view text)
{
    const std::string quoted = "\"" + EscapeControls(text) + "\""; // safe on a terminal
    const auto dash = text.find('-');
    const std::optional<int> first = ParseNumber(text.substr(0, dash));
    const std::optional<int> last = dash == std::string_view::npos ? first : ParseNumber(text.substr(dash + 1));
    if (!first || !last)
        throw std::invalid_argument(quoted + " is not a code (a number in decimal or hex, as 58 or 0x3A) or a range "
                                             "of codes (as 0x41-0x46)");
    for (const int code : {*first, *last}) {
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

bool LooksLikeCodes(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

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
