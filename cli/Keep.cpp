#include "Keep.h"

#include <charconv>
#include <stdexcept>

namespace qx {

TKeepArg ParseKeep(const std::string& text)
{
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--keep takes FONT=GROUPS, as in 3=digits,upper: \"" + text + "\"");
    TKeepArg keep;
    keep.Font = text.substr(0, eq);
    keep.Options = TFontOptions{false, false, false, false};
    const std::string groups = text.substr(eq + 1);
    std::size_t from = 0;
    while (true) {
        const auto comma = groups.find(',', from);
        const std::string g = groups.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        TFontOptions& o = keep.Options;
        if (g == "digits")
            o.IncNumbers = true;
        else if (g == "upper")
            o.IncUpper = true;
        else if (g == "lower")
            o.IncLower = true;
        else if (g == "special")
            o.IncSpecial = true;
        else if (g == "all")
            o = TFontOptions{true, true, true, true};
        else if (g == "none")
            ;
        else
            throw std::invalid_argument("unknown group \"" + g + "\" in --keep " + text +
                                        "; the groups are digits, upper, lower, special, all and none");
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return keep;
}

std::optional<int> ResolveKeepFont(const TQxImage& image, const std::string& font)
{
    int index = 0;
    const auto [end, ec] = std::from_chars(font.data(), font.data() + font.size(), index);
    if (ec == std::errc() && end == font.data() + font.size() && index >= 1 && index <= FontCount)
        return index;
    for (int i = 1; i <= FontCount; ++i)
        if (Latin1ToUtf8(image.FontName(i)) == font)
            return i;
    return std::nullopt;
}

std::string GroupsText(const TFontOptions& o)
{
    std::string s;
    auto add = [&](bool on, const char* name) {
        if (!on)
            return;
        if (!s.empty())
            s += ',';
        s += name;
    };
    add(o.IncNumbers, "digits");
    add(o.IncUpper, "upper");
    add(o.IncLower, "lower");
    add(o.IncSpecial, "special");
    return s.empty() ? "none" : s;
}

} // namespace qx
