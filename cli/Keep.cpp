/*
 * Turns what was typed for a font into an index, read first as a number and then as a name without
 * regard to case. A name that fits no font, or several, ends in an exception whose message lists
 * the fonts to choose from.
 */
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

std::vector<int> AllFonts()
{
    std::vector<int> all;
    for (int i = 1; i <= FontCount; ++i)
        all.push_back(i);
    return all;
}

} // namespace

int ResolveKeepFont(const TQxImage& image, const std::string& font, const std::string& option)
{
    int index = 0;
    // The number must take up the whole text: "8x" and "17" go on to be tried as names. A font
    // whose name is itself a number from 1 to 16 is reached by its index.
    const auto [end, ec] = std::from_chars(font.data(), font.data() + font.size(), index);
    if (ec == std::errc() && end == font.data() + font.size() && index >= 1 && index <= FontCount)
        return index;
    std::vector<int> matches;
    for (int i = 1; i <= FontCount; ++i)
        if (AsciiLower(Latin1ToUtf8(image.FontName(i))) == AsciiLower(font))
            matches.push_back(i);
    if (matches.size() == 1)
        return matches.front();
    std::string list;
    const std::vector<int> candidates = matches.empty() ? AllFonts() : matches;
    for (const int i : candidates)
        list += (list.empty() ? "" : ", ") + FontLabel(image, i);
    if (matches.empty()) {
        // A slip in a name: the one font whose name is near what was typed.
        std::vector<std::string> names;
        for (int i = 1; i <= FontCount; ++i)
            names.push_back(AsciiLower(Latin1ToUtf8(image.FontName(i))));
        // names[k] belongs to font k + 1. The hint is given only when a single font has the
        // nearest name; with no near name `meant` is the end iterator, and `one` keeps it from
        // being used.
        const std::string nearest = NearestName(AsciiLower(font), names);
        const auto meant = std::find(names.begin(), names.end(), nearest);
        const bool one = !nearest.empty() && std::count(names.begin(), names.end(), nearest) == 1;
        const std::string hint =
            one ? "; did you mean " + FontLabel(image, static_cast<int>(meant - names.begin()) + 1) + "?" : "";
        throw std::invalid_argument(option + " names font \"" + EscapeControls(font) +
                                    "\", which is neither an index 1..16 nor a font's name in this file" + hint +
                                    "; the fonts are " + list);
    }
    // Reached with two matches or more, and `list` then holds just those.
    throw std::invalid_argument(option + " names font \"" + EscapeControls(font) + "\", the name of " + list +
                                "; give the index of the one meant");
}

} // namespace qx
