#include "Keep.h"

#include "formats/Text.h"

#include <charconv>
#include <stdexcept>

namespace qx {

namespace {

const TCharGroup* GroupNamed(const std::string& name)
{
    for (const TCharGroup& g : CharGroups)
        if (name == g.Name)
            return &g;
    return nullptr;
}

// "digits, upper, lower, special"
std::string GroupNameList()
{
    std::string list;
    for (const TCharGroup& g : CharGroups)
        list += (list.empty() ? "" : ", ") + std::string(g.Name);
    return list;
}

[[noreturn]] void ThrowUnknownGroup(const std::string& group, const std::string& keep)
{
    throw std::invalid_argument("unknown group \"" + group + "\" in --keep " + keep + "; the groups are " +
                                GroupNameList() + ", all and none");
}

} // namespace

TKeepArg ParseKeep(const std::string& text)
{
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--keep takes FONT=GROUPS, as in 3=digits,upper: \"" + text + "\"");
    TKeepArg keep;
    keep.Font = text.substr(0, eq);
    keep.Options = TFontOptions::None();
    const std::string groups = text.substr(eq + 1);
    if (groups.empty())
        return keep; // "8=": no optional group, as JSON's "kept": [] says
    std::size_t from = 0;
    while (true) {
        const auto comma = groups.find(',', from);
        const std::string g = groups.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        TFontOptions& o = keep.Options;
        if (const TCharGroup* group = GroupNamed(g))
            SetKeeps(o, *group, true);
        else if (g == "all")
            o = TFontOptions::All();
        else if (g != "none")
            ThrowUnknownGroup(g, text);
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
    for (const TCharGroup& g : CharGroups)
        add(Keeps(o, g), g.Name);
    return s.empty() ? "none" : s;
}

} // namespace qx
