#include "Keep.h"

#include "editor/CodeText.h"
#include "editor/JobNames.h"
#include "formats/Text.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

namespace qx {

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<int> AllFonts()
{
    std::vector<int> all;
    for (int i = 1; i <= FontCount; ++i)
        all.push_back(i);
    return all;
}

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
                                GroupNameList() + ", all and none, beside codes as in +0x3A or -128-255");
}

} // namespace

namespace {

bool IsCodeItem(const std::string& item)
{
    const std::size_t first = !item.empty() && (item[0] == '+' || item[0] == '-') ? 1 : 0;
    return LooksLikeCodes(std::string_view(item).substr(first));
}

// The group items of SPEC: whether they are relative (each with a + or a -) to the defaults.
bool RelativeGroups(const std::vector<std::string>& items)
{
    for (const std::string& item : items)
        if (!IsCodeItem(item))
            return !item.empty() && (item[0] == '+' || item[0] == '-');
    return true; // no group item: the defaults
}

std::vector<std::string> SplitItems(const std::string& spec)
{
    std::vector<std::string> items;
    std::size_t from = 0;
    while (true) {
        const auto comma = spec.find(',', from);
        items.push_back(spec.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return items;
        from = comma + 1;
    }
}

} // namespace

TKeepArg ParseKeep(const std::string& text)
{
    const auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--keep takes FONT=SPEC, as in 3=digits,upper or 3=digits,+0x3A: \"" + text + "\"");
    TKeepArg keep;
    keep.Font = text.substr(0, eq);
    const std::string spec = Lower(text.substr(eq + 1));
    if (spec.empty()) {
        keep.Options = TFontOptions::None(); // "8=": no optional group, as JSON's "kept": [] says
        keep.NamesGroups = true;
        return keep;
    }
    const std::vector<std::string> items = SplitItems(spec);
    // "+lower,-upper" changes the defaults; "digits,lower" lists every group kept.
    const bool relative = RelativeGroups(items);
    keep.Options = relative ? TFontOptions{} : TFontOptions::None();
    // Groups that contradict each other are a slip, not a choice: "all,none", "+lower,-lower".
    int groupItems = 0;
    bool none = false;
    std::vector<std::string> added, dropped;
    for (const std::string& item : items) {
        if (IsCodeItem(item)) {
            const bool drop = item[0] == '-';
            TCodeRange range;
            try {
                range = ParseCodeRange(std::string_view(item).substr(item[0] == '+' || drop ? 1 : 0));
            } catch (const std::invalid_argument& e) {
                std::string message = "--keep " + text;
                message += ": in \"" + item + "\", ";
                message += e.what();
                throw std::invalid_argument(message);
            }
            for (int c = range.First; c <= range.Last; ++c)
                keep.Codes.Set(c, drop ? TCodeMark::Drop : TCodeMark::Add);
            continue;
        }
        keep.NamesGroups = true;
        std::string g = item;
        bool add = true;
        if (relative) {
            if (g.empty() || (g[0] != '+' && g[0] != '-'))
                throw std::invalid_argument("--keep " + text +
                                            ": give every group a + or a - (as in +lower,-upper), "
                                            "or none to list the groups kept");
            add = g[0] == '+';
            g.erase(0, 1);
            const std::vector<std::string>& other = add ? dropped : added;
            if (std::find(other.begin(), other.end(), g) != other.end())
                throw std::invalid_argument("--keep " + text + ": " + g.append(" is both added and dropped"));
            (add ? added : dropped).push_back(g);
        } else {
            ++groupItems;
            none = none || g == "none";
            if (none && groupItems > 1)
                throw std::invalid_argument("--keep " + text + ": none keeps no group, so it goes alone");
        }
        TFontOptions& o = keep.Options;
        if (const TCharGroup* group = GroupNamed(g))
            SetKeeps(o, *group, add);
        else if (g == "all")
            o = add ? TFontOptions::All() : TFontOptions::None();
        else if (g != "none" || relative)
            ThrowUnknownGroup(g, text);
    }
    return keep;
}

int ResolveKeepFont(const TQxImage& image, const std::string& font, const std::string& option)
{
    int index = 0;
    const auto [end, ec] = std::from_chars(font.data(), font.data() + font.size(), index);
    if (ec == std::errc() && end == font.data() + font.size() && index >= 1 && index <= FontCount)
        return index;
    std::vector<int> matches;
    for (int i = 1; i <= FontCount; ++i)
        if (Lower(Latin1ToUtf8(image.FontName(i))) == Lower(font))
            matches.push_back(i);
    if (matches.size() == 1)
        return matches.front();
    std::string list;
    const std::vector<int> candidates = matches.empty() ? AllFonts() : matches;
    for (const int i : candidates)
        list += (list.empty() ? "" : ", ") + FontLabel(image, i);
    if (matches.empty())
        throw std::invalid_argument(option + " names font \"" + EscapeControls(font) +
                                    "\", which is neither an index 1..16 nor a font's name in this file; the fonts "
                                    "are " +
                                    list);
    throw std::invalid_argument(option + " names font \"" + EscapeControls(font) + "\", the name of " + list +
                                "; give the index of the one meant");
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

std::string KeepSpecText(const TFontOptions& options, const TCodeChoice& codes)
{
    std::string text = GroupsText(options);
    for (const std::string& part : {CodeRangesText(codes.Add, "+"), CodeRangesText(codes.Drop, "-")})
        if (!part.empty())
            text += "," + part;
    return text;
}

} // namespace qx
