/*
 * Reads a --glyph argument into a font and its codes, and draws glyph bits as lines of characters.
 * ParseGlyphArg splits the text and passes the items after the colon to ItemCodes, whose sets it
 * merges into one ordered list. Drawing goes from GlyphRowsText through AppendWordPixels to
 * PixelChar, with the bit order handed down unchanged. Faults in the argument leave as
 * std::invalid_argument, and no function here keeps state between calls.
 */
#include "GlyphText.h"

#include "editor/Choice.h"
#include "editor/CodeText.h"
#include "editor/JobNames.h"
#include "formats/Text.h"

#include <algorithm>
#include <stdexcept>

namespace qx {

namespace {

// The codes of one CODES item: a code, a range, or a group's name.
TCodeSet ItemCodes(const std::string& item, const std::string& text)
{
    // The lower-case copy serves the group names alone. ParseCodeRange gets the item as typed, so
    // that 'A' and 'a' stay two different codes.
    const std::string name = AsciiLower(item);
    TCodeSet codes;
    // Tested before the table of groups. Codes below FirstPrintableCode are left out, so "all" is
    // not the whole range from 0.
    if (name == "all") {
        for (int c = FirstPrintableCode; c < CodeCount; ++c)
            codes.set(static_cast<std::size_t>(c));
        return codes;
    }
    for (const TCharGroup& g : CharGroups)
        if (name == g.Name)
            return CodesOf(g);
    // An item that is not even shaped like a code gets the message listing the forms; one that is
    // shaped like a code but wrong gets ParseCodeRange's own reason, with the argument put before
    // it.
    if (!LooksLikeCodes(item))
        throw std::invalid_argument("--glyph " + text + ": \"" + EscapeControls(item) +
                                    "\" is neither a code (65, 0x41, 'A'), a range (0x41-0x5A) nor a group (digits, "
                                    "upper, lower, special, all)");
    TCodeRange range;
    try {
        range = ParseCodeRange(item);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("--glyph " + text + ": " + e.what());
    }
    // Both ends belong to the range: 0x41-0x43 sets 65, 66 and 67.
    for (int c = range.First; c <= range.Last; ++c)
        codes.set(static_cast<std::size_t>(c));
    return codes;
}

std::string Plural(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

TGlyphArg ParseGlyphArg(const std::string& text)
{
    // The last ':' outside a quoted character ends the font, as '=' does in --keep: "Large:':'" names Large.
    std::size_t colon = std::string::npos;
    // In "Large:':'" the colon at 5 is taken; the quote at 6 has its partner at 8, so i jumps
    // there and the colon at 7 is passed over.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 2 < text.size() && text[i + 2] == '\'') {
            i += 2;
            continue;
        }
        if (text[i] == ':')
            colon = i;
    }
    // Refuses a text without a colon, an empty font (":0x41") and an empty list of codes
    // ("Large:").
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        throw std::invalid_argument("--glyph takes FONT:CODES, as in 11:0x41 or Large:0x41-0x43,digits: \"" +
                                    EscapeControls(text) + "\"");
    TGlyphArg arg;
    arg.Font = text.substr(0, colon);
    TCodeSet seen;
    for (const std::string& item : KeepSpecItems(std::string_view(text).substr(colon + 1))) {
        if (item.empty())
            throw std::invalid_argument("--glyph " + EscapeControls(text) + ": an empty item between commas");
        const TCodeSet items = ItemCodes(item, EscapeControls(text));
        // Items keep their order, while the codes inside one item go upwards: "0x43,0x41-0x43"
        // gives 67, 65, 66.
        for (int c = 0; c < CodeCount; ++c)
            if (items.test(static_cast<std::size_t>(c)) && !seen.test(static_cast<std::size_t>(c))) {
                seen.set(static_cast<std::size_t>(c));
                arg.Codes.push_back(c);
            }
    }
    return arg;
}

char PixelChar(TPixel pixel)
{
    switch (pixel) {
    case TPixel::Clear: return '.';
    case TPixel::Set: return '#';
    case TPixel::Dropped: return '!';
    case TPixel::Cropped: break;
    }
    return ' ';
}

void AppendWordPixels(std::string& line, const TGlyphRowShape& shape, std::uint32_t value, std::int64_t word,
                      TBitOrder order)
{
    // A cropped word still takes its 32 columns, or the words after it would shift left against
    // other rows.
    if (shape.Cropped(word)) {
        line.append(32, PixelChar(TPixel::Cropped));
        return;
    }
    // x counts columns from the left. The order decides which bit stands in a column.
    for (std::int64_t x = 0; x < 32; ++x)
        line += PixelChar(shape.Pixel(value, word, PixelBit(x, order)));
}

std::string GlyphRowsText(const TGlyphBits& glyph, TBitOrder order)
{
    std::string text;
    for (std::int64_t r = 0; r < glyph.Figures.Rows; ++r) {
        const std::uint32_t* row = glyph.Row(r);
        for (std::int64_t j = 0; j < glyph.Figures.RowWords; ++j)
            AppendWordPixels(text, glyph.Shape, row[j], j, order);
        text += '\n';
    }
    return text;
}

std::string GlyphHeader(const TQxImage& image, const TGlyphFigures& f, bool kept)
{
    std::string line = FontLabel(image, f.Font) + ", code " + HexCode(f.Code);
    // Codes 0x21 to 0x7E are shown as characters; a space, a control or a higher code would be
    // unseen or break the line, so it has its hex form alone.
    if (f.Code > ' ' && f.Code < 0x7F)
        line += std::string(" '") + static_cast<char>(f.Code) + "'";
    line += ": " + Plural(f.Rows, "row", "rows") + " of " + Plural(f.RowWords, "word", "words");
    if (f.TrailingWords != 0)
        line += " and " + Plural(f.TrailingWords, "word", "words") + " past the last row, not drawn";
    line += "; " + Plural(f.Words, "word", "words") + ", " + std::to_string(f.WordsAfter) + " after";
    if (!f.Used)
        line += "; its font is used by no text entry";
    else
        line += kept ? "; kept" : "; not kept";
    if (!f.Big)
        line += "; not big: copied as it is";
    if (f.CroppedWords != 0)
        line += "; a negative start crops " + Plural(f.CroppedWords, "word", "words") + " of each row (blank)";
    if (f.LostRows > 0)
        line += "; " + Plural(f.LostRows, "row loses ", "rows lose ") + Plural(f.LostBits, "set bit", "set bits") +
                " to the conversion (!)";
    else if (f.Big)
        line += "; the conversion drops no set bit";
    return line + "\n";
}

std::string GlyphLegend(TBitOrder order)
{
    // Describes the drawing only when given the same order as GlyphRowsText.
    return std::string(order == TBitOrder::Stream
                           ? "Bits left to right as the row conversion streams them, bit 0 of word 0 first (bit 31 "
                             "of a word, then bit 0 of the next)"
                           : "Bits left to right word by word, each word most significant bit first (bit 31 of word "
                             "0 leftmost)") +
           ": # set, . clear, ! set but dropped by the conversion, blank: a word a negative start crops.\n";
}

} // namespace qx
