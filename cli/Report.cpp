/*
 * Turns the figures of a finished job into what the user reads: tables, one-line summaries or
 * JSON. MakeReport gathers the editor state and the projection into a TJobReport, which the
 * writers then read without changing it, and TPrinter picks the writer by its style. JSON has two
 * paths that must agree: ReportJson builds the whole document, while ReportJsonText takes the top
 * level from ReportJsonWithoutFonts and writes the fonts through TJsonText. The text writers
 * measure their columns first and then fill them, so heading, rows and width constants belong
 * together.
 */
#include "Report.h"

#include "Keep.h"
#include "editor/Import.h"
#include "formats/Text.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace qx {

namespace {

using json = nlohmann::ordered_json;

// Pads a UTF-8 text with spaces to `width` characters.
std::string Pad(std::string s, std::size_t width)
{
    // Counted in characters, not bytes, since an accented letter takes two bytes but one column. A
    // text already wider than the column comes back uncut.
    const std::size_t chars = Utf8Chars(s);
    if (chars < width)
        s.append(width - chars, ' ');
    return s;
}

// Right-aligns a number in `width` columns.
template <typename T>
std::string Num(T value, int width)
{
    // A number too wide for its column is written in full and pushes the rest of the row to the
    // right: Num(12345, 4) gives "12345".
    std::string s = std::to_string(value);
    if (s.size() < static_cast<std::size_t>(width))
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

// A report's text, appended to piece by piece (a string stream's set-up costs more than the whole report).
class TText {
public:
    // Takes text alone, so numbers go through Num, std::to_string or GroupedNumber first.
    // Returning the object lets the pieces be chained.
    TText& operator<<(std::string_view piece)
    {
        text_ += piece;
        return *this;
    }
    // Moves the text out, so it is called once, when the report is complete.
    std::string str() { return std::move(text_); }

private:
    std::string text_;
};

// A font's name as a terminal shows it.
std::string SafeName(const TFontProjection& f) { return EscapeControls(f.Name); }

// The width of the name column: that of the widest name shown (at least that of its heading), or less when
// the table would be wider than `columns` with the other columns taking `others`.
std::size_t NameWidth(const std::vector<TFontProjection>& fonts, bool usedOnly, std::size_t others,
                      std::optional<int> columns)
{
    // The heading "Name" is four characters wide.
    std::size_t width = 4;
    for (const TFontProjection& f : fonts)
        if (f.Used || !usedOnly)
            width = std::max(width, Utf8Chars(SafeName(f)));
    if (!columns)
        return width;
    constexpr std::size_t Narrowest = 8; // room for a few characters and the ellipsis
    const std::size_t room = static_cast<std::size_t>(std::max(*columns, 0));
    // With 80 columns and 49 taken by the others, names get at most 31; with 50 columns they get
    // 8, although the table is then too wide. The test room > others comes first because the
    // subtraction is unsigned, and the outer min keeps the column from growing beyond the widest
    // name.
    return std::min(width, std::max(Narrowest, room > others ? room - others : 0));
}

// A name cut to `width` characters: its first ones and an ellipsis when it is longer.
std::string Elide(const std::string& name, std::size_t width)
{
    if (Utf8Chars(name) <= width)
        return name;
    std::string cut;
    std::size_t chars = 0;
    for (const char c : name) {
        // Characters are counted at their first byte, so the cut comes before a whole character.
        // At width 8, seven characters are kept and the ellipsis is the eighth; width must be at
        // least 1.
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && ++chars > width - 1)
            break;
        cut += c;
    }
    return cut + "\xE2\x80\xA6"; // U+2026, one column
}

// The groups a font keeps, and the counts of the codes its choice adds and drops: "digits,upper +1 -128".
// `line` broken before a `separator` wherever it would be wider than `columns` (a piece wider than a line
// stands alone), each line after the first indented by `indent` spaces. No limit: the line as it is.
std::string BreakLine(const std::string& line, std::optional<int> columns, std::size_t indent,
                      const std::string& separator = " ")
{
    if (!columns || Utf8Chars(line) <= static_cast<std::size_t>(*columns))
        return line;
    const std::size_t width = static_cast<std::size_t>(*columns);
    // A separator may carry a word: for " --keep " the lead is "--keep ", so a broken line starts
    // with the option's name. For a single space the lead is empty.
    const std::size_t word = separator.find_first_not_of(' ');
    const std::string lead = word == std::string::npos ? "" : separator.substr(word); // how a broken line starts
    std::string out;
    std::size_t used = 0;
    std::size_t from = 0;
    for (bool first = true;; first = false) {
        const std::size_t at = line.find(separator, from);
        const std::string piece = line.substr(from, at == std::string::npos ? std::string::npos : at - from);
        const std::size_t chars = Utf8Chars(piece);
        // The first piece is put down without a test, since a break before it would leave an empty
        // line. For later pieces the separator counts too: at width 20, with 16 used, a space and
        // a piece of 4 make 21 and go to a new line.
        if (first) {
            out = piece;
            used = chars;
        } else if (used + separator.size() + chars > width) {
            out += '\n';
            out.append(indent, ' ');
            out += lead;
            out += piece;
            used = indent + lead.size() + chars;
        } else {
            out += separator + piece;
            used += separator.size() + chars;
        }
        if (at == std::string::npos)
            return out;
        from = at + separator.size();
    }
}

// The memory line within `columns`: what it comes to goes below the figure when the whole is too wide.
std::string MemoryText(const TMemoryUsage& m, std::optional<int> columns)
{
    std::string line = MemoryLine(m);
    if (!columns || Utf8Chars(line) <= static_cast<std::size_t>(*columns))
        return line;
    // Looks for the words MemoryLine puts after the percentage. When the output fits, the comma
    // and the space are both skipped; otherwise just the space, so that the second line begins
    // with "does not fit".
    const std::size_t at = line.find(m.Fits ? ", " : " does not fit");
    return line.substr(0, at) + "\n              " + line.substr(at + (m.Fits ? 2 : 1));
}

// A font that is not big and has no text for its choice shows "all". A choice from a text with the
// digits group and three codes added gives "text,digits +3".
std::string KeptText(const TFontProjection& f)
{
    // A choice that comes from a text: "text", and the groups --keep adds to it.
    std::string text =
        f.Choice.FromText
            ? (f.Choice.Groups == TFontOptions::None() ? std::string("text") : "text," + GroupsText(f.Choice.Groups))
        : f.Big ? GroupsText(f.Choice.Groups)
                : "all";
    // Marks texts that add to a choice of groups; when the choice itself comes from a text, the
    // word is already there.
    if (!f.Choice.FromText && !f.Choice.AddTexts.empty())
        text += " +text";
    if ((f.Big || f.Choice.FromText) && f.Choice.Codes.Add.any())
        text += " +" + std::to_string(f.Choice.Codes.Add.count());
    if (f.Choice.Codes.Drop.any())
        text += " -" + std::to_string(f.Choice.Codes.Drop.count());
    return text;
}

// Each used big font's glyphs by group: present, kept, and their words before and after repacking. Fits
// 80 columns whatever the figures (a name is cut to fit).
void GroupTables(TText& text, const std::vector<TFontProjection>& fonts)
{
    for (const TFontProjection& f : fonts) {
        // Fonts no text entry uses are left out, and so are fonts that are not big, for which
        // Generate makes no choice by group.
        if (!f.Used || !f.Big)
            continue;
        text << "\nFont " << std::to_string(f.Font) << " (" << Elide(SafeName(f), 40) << "), by group\n";
        text << "  Group    Glyphs  Kept  Words before  Words after (when kept)\n";
        // The widths 7, 8, 6, 14 and 13 end the figures under their headings, so they change
        // together with the heading line above.
        for (const TCharClass c : ReportClassOrder) {
            const TClassFigures& g = f.Class(c);
            text << "  " << Pad(std::string(ClassName(c)), 7) << Num(g.Present, 8) << Num(g.Kept, 6) << Num(g.Words, 14)
                 << Num(g.WordsAfter, 13) << "\n";
        }
    }
}

// What a code shows in a character map.
char MapCell(const TCodeFigures& c)
{
    // The order of the tests matters: a missing glyph is '.', whatever its other figures, and a
    // dropped one '-', even if it would lose bits. A negative LostRows, which means not known, is
    // drawn as '#'.
    if (!c.Present)
        return '.';
    if (!c.Kept)
        return '-';
    return c.LostRows > 0 ? '!' : '#';
}

// The groups come in the numeric order of TCharClass, because ordered_json keeps the order in
// which keys are added.
json ClassesJson(const TFontProjection& f)
{
    json groups = json::object();
    for (int k = 0; k < CharClassCount; ++k) {
        const auto c = static_cast<TCharClass>(k);
        const TClassFigures& g = f.Class(c);
        groups[std::string(ClassName(c))] = {{"present", g.Present}, {"words", g.Words}, {"wordsAfter", g.WordsAfter}};
    }
    return groups;
}

// TJsonText::Codes writes these same objects by hand. A key added, renamed or moved here needs the
// same change there, or ReportJson and ReportJsonText give different documents.
json CodesJson(const TFontProjection& f)
{
    json codes = json::array();
    for (int code = 0; code < CodeCount; ++code) {
        const TCodeFigures& c = f.Chars[static_cast<std::size_t>(code)];
        if (!c.Present)
            continue;
        codes.push_back({{"code", code},
                         {"group", ClassName(c.Class)},
                         {"words", c.Words},
                         {"wordsAfter", c.WordsAfter},
                         {"kept", c.Kept},
                         {"losesBits", c.LostRows < 0 ? json(nullptr) : json(c.LostRows > 0)}});
    }
    return codes;
}

// The codes come out in rising order, and an empty set gives an empty list.
json CodeListJson(const TCodeSet& set)
{
    json list = json::array();
    for (int c = 0; c < CodeCount; ++c)
        if (set.test(static_cast<std::size_t>(c)))
            list.push_back(c);
    return list;
}

// Null says that the loss is not known, which a reader must be able to tell from a loss of 0 rows.
json LostBitsJson(const TFontProjection& f)
{
    if (!f.LostKnown)
        return nullptr;
    return {{"rows", f.LostRows}, {"codes", f.LostCodes}};
}

// The widest kept-groups text shown (at least that of its heading).
std::size_t KeptWidth(const std::vector<TFontProjection>& fonts, bool usedOnly)
{
    // Starts at the width of the heading "Kept". usedOnly has to match the rows the table shows,
    // or a font that is left out would widen the column.
    std::size_t width = 4;
    for (const TFontProjection& f : fonts)
        if (f.Used || !usedOnly)
            width = std::max(width, KeptText(f).size());
    return width;
}

// Holds either bytesFree or bytesOver, depending on "fits", so a reader looks at that flag first.
json MemoryJson(const TMemoryUsage& m)
{
    json j = {{"bytes", m.Bytes}, {"capacity", m.Capacity}, {"percent", m.TruePercent}, {"fits", m.Fits}};
    if (m.Fits)
        j["bytesFree"] = m.BytesFree;
    else
        j["bytesOver"] = m.BytesOver;
    return j;
}

// {"file", "fonts": [...], "before": memory, "after": memory, "bytesDifference", "stopsFitting", "startsFitting"}
json AgainstJson(const TJobReport& r)
{
    // Needs r.Against to be set, which ReportJsonWithoutFonts tests before the call. Unlike
    // AgainstText, it also lists the fonts whose choice did not change and marks them through
    // "changed". Differences are after minus before: 120 words becoming 96 gives -24.
    const TChoiceChange& c = *r.Against;
    json fonts = json::array();
    for (const TFontChange& f : c.Fonts)
        fonts.push_back({{"index", f.Font},
                         {"name", f.Name},
                         {"big", f.Big},
                         {"changed", f.Changed},
                         {"before", f.Before},
                         {"after", f.After},
                         {"added", f.Added},
                         {"dropped", f.Dropped},
                         {"wordsBefore", f.WordsBefore},
                         {"wordsAfter", f.WordsAfter},
                         {"wordsDifference", f.WordsAfter - f.WordsBefore}});
    return {{"file", r.AgainstFile},
            {"fonts", fonts},
            {"before", MemoryJson(c.Before)},
            {"after", MemoryJson(c.After)},
            {"bytesDifference", c.BytesDifference},
            {"stopsFitting", c.StopsFitting},
            {"startsFitting", c.StartsFitting}};
}

// {"current": false, "difference": {"file", "missing", "font", "code", "bitmap", "wordOffset" or "byteOffset"}}
json CheckJson(const TJobReport& r)
{
    // No difference means that the pair on disk is what the job makes; both keys are present
    // either way.
    if (!r.Difference)
        return {{"current", true}, {"difference", nullptr}};
    const TOutputDifference& d = *r.Difference;
    const auto optional = [](const std::optional<int>& n) { return n ? json(*n) : json(nullptr); };
    json difference = {
        {"file", d.File},           {"missing", d.Missing},     {"shorter", d.Shorter},        {"longer", d.Longer},
        {"font", optional(d.Font)}, {"code", optional(d.Code)}, {"bitmap", optional(d.Bitmap)}};
    // The key's name tells the unit: words for font data, bytes for the other file. A missing file
    // has no place to point at, so its offset is null.
    difference[d.FontData ? "wordOffset" : "byteOffset"] = d.Missing ? json(nullptr) : json(d.Offset);
    return {{"current", false}, {"difference", difference}};
}

} // namespace

// Fills in what is known from the state and the projection; the optional parts, such as the
// comparison or the saved job, are left for the caller. The output names are worked out even if
// nothing gets written, since a check and the JSON report name them too.
TJobReport MakeReport(const std::string& command, const TEditorState& state, TProjection projection,
                      const std::string& outputDir)
{
    TJobReport r;
    r.Command = command;
    r.QxFile = state.QxFileName;
    r.FntFile = state.FntFileName;
    r.Projection = std::move(projection);
    r.FntOut = FntOutName(state.FntFileName, outputDir);
    r.QxOut = QxOutName(state.QxFileName, outputDir);
    for (const TTextSource& t : state.Choice.Texts)
        r.Texts.push_back(PathText(t.File));
    return r;
}

// Lists the job's texts first, when the font's choice comes from a text, then the font's own,
// leaving out a file already listed. With a.txt for the job and a.txt and b.txt added for the
// font, the result is a.txt, b.txt.
std::vector<std::string> FontTexts(const TJobReport& r, const TFontProjection& f)
{
    std::vector<std::string> texts;
    const auto add = [&](const std::string& file) {
        if (std::find(texts.begin(), texts.end(), file) == texts.end())
            texts.push_back(file);
    };
    if (f.Choice.FromText)
        for (const std::string& t : r.Texts)
            add(t);
    for (const std::vector<TTextSource>* list : {&f.Choice.Texts, &f.Choice.AddTexts})
        for (const TTextSource& t : *list)
            add(PathText(t.File));
    return texts;
}

// An empty note means there is nothing to say about the font, so the list is empty when no font
// has one.
std::vector<std::string> MissingGlyphsNotes(const TProjection& projection)
{
    std::vector<std::string> notes;
    for (const TFontProjection& f : projection.Fonts)
        if (std::string note = MissingGlyphsNote(f); !note.empty())
            notes.push_back(std::move(note));
    return notes;
}

std::vector<std::string> KeptGroupNames(const TFontProjection& f)
{
    // Follows the same rule as KeptText: a font that is not big counts as keeping every group
    // unless its choice comes from a text.
    const TFontOptions o = f.Big || f.Choice.FromText ? f.Choice.Groups : TFontOptions::All();
    std::vector<std::string> names;
    for (const TCharGroup& g : CharGroups)
        if (Keeps(o, g))
            names.emplace_back(g.Name);
    return names;
}

std::string CharMapText(const TFontProjection& f)
{
    TText text;
    text << "Font " << std::to_string(f.Font) << " (" << Elide(SafeName(f), 40) << "), its characters:\n";
    text << "      0 1 2 3 4 5 6 7 8 9 A B C D E F\n";
    static constexpr char Digits[] = "0123456789ABCDEF";
    // The row is the high hex digit of the code and the column the low one: 0x41 stands in row
    // "4_" under 1, at index 4 * 16 + 1 = 65. Chars therefore needs an entry for all 256 codes.
    for (int high = 0; high < 16; ++high) {
        text << "  " << std::string(1, Digits[high]) << "_  ";
        for (int low = 0; low < 16; ++low) {
            // The cell and the character after it, with a zero byte to end them as a C string. The
            // sixteenth cell of a row ends the line.
            const char cell[] = {MapCell(f.Chars[static_cast<std::size_t>(high) * 16 + static_cast<std::size_t>(low)]),
                                 low == 15 ? '\n' : ' ', '\0'};
            text << cell;
        }
    }
    text << "  # kept   ! kept, with set bits the conversion drops   - dropped   . no glyph\n";
    return text.str();
}

std::vector<std::string> LostBitsNotes(const TProjection& projection)
{
    std::vector<std::string> notes;
    for (const TFontProjection& f : projection.Fonts)
        if (std::string note = LostBitsNote(f); !note.empty())
            notes.push_back(std::move(note));
    return notes;
}

// MemoryText and SummaryLine cut this line at its own words: "Memory usage: ", the comma after the
// percentage and " does not fit". A change of wording here has to be made there as well.
std::string MemoryLine(const TMemoryUsage& m)
{
    return "Memory usage: " + GroupedNumber(m.Bytes) + " bytes of " + GroupedNumber(m.Capacity) + " (" +
           std::to_string(m.TruePercent) + "%)" +
           (m.Fits ? ", " + GroupedNumber(m.BytesFree) + " bytes free"
                   : " does not fit, " + GroupedNumber(m.BytesOver) + " bytes over");
}

// "Characters from strings.txt (every used font)", and a line for each font with texts of its own; empty
// when no choice comes from a text.
std::string TextsLines(const TJobReport& r, std::optional<int> columns)
{
    const auto list = [](const std::vector<std::string>& files) {
        std::string text;
        for (const std::string& f : files)
            text += (text.empty() ? "" : ", ") + EscapeControls(f);
        return text;
    };
    std::string text;
    if (!r.Texts.empty())
        text += BreakLine("Characters from " + list(r.Texts) + " (every used font)", columns, 16) + "\n";
    for (const TFontProjection& f : r.Projection.Fonts) {
        // A font that merely follows the job's texts has no line of its own, since the line above
        // already covers it.
        if (!f.Used || (f.Choice.Texts.empty() && f.Choice.AddTexts.empty()))
            continue;
        std::vector<std::string> own;
        for (const std::vector<TTextSource>* l : {&f.Choice.Texts, &f.Choice.AddTexts})
            for (const TTextSource& t : *l)
                own.push_back(PathText(t.File));
        // "also keeps" is for a font that takes the job's texts and adds some; a font with texts
        // of its own in Choice.Texts just "keeps" their characters.
        text += BreakLine("Font " + std::to_string(f.Font) + " (" + SafeName(f) + ") " +
                              (f.Choice.FromText && f.Choice.Texts.empty() ? "also keeps" : "keeps") +
                              " the characters of " + list(own),
                          columns, 6) +
                "\n";
    }
    return text;
}

std::string SignedNumber(std::int64_t value)
{
    if (value == 0)
        return "0";
    // The size is taken in unsigned arithmetic, because negating the lowest std::int64_t would
    // overflow. For -24 the subtraction wraps round to 24, and the sign is put back below.
    const std::uint64_t size = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return (value < 0 ? "-" : "+") + GroupedNumber(size);
}

std::string AgainstText(const TJobReport& r, std::optional<int> columns)
{
    // r.Against must be set; InfoText and GenerateText test it before they call.
    const TChoiceChange& c = *r.Against;
    TText text;
    // The indent is written apart from the words, so the width left for them is smaller by that
    // much: with 80 columns and an indent of 4, BreakLine gets 76, and the lines it breaks off
    // start six spaces in.
    const auto line = [&](const std::string& words, std::size_t indent) {
        text << std::string(indent, ' ')
             << BreakLine(words, columns ? std::optional<int>(*columns - int(indent)) : columns, indent + 2) << "\n";
    };
    text << "\n";
    line("Against " + EscapeControls(r.AgainstFile) + (r.AgainstAll ? ", every used font:" : ":"), 0);
    bool any = false;
    for (const TFontChange& f : c.Fonts) {
        // Unchanged fonts are passed over unless the report asks for all of them; `any` then tells
        // whether a line must say that nothing changed.
        if (!f.Changed && !r.AgainstAll)
            continue;
        any = true;
        const std::string label = "Font " + std::to_string(f.Font) + " (" + EscapeControls(f.Name) + ")";
        line(label + ": " + (f.Before == f.After ? "keeps " + f.Before : f.Before + " -> " + f.After), 2);
        // Added items come first and dropped ones after them in a single list. The verb below
        // depends on which of the two lists is empty, and with both empty the line speaks of the
        // same codes.
        std::string items;
        for (const std::vector<std::string>* list : {&f.Added, &f.Dropped})
            for (const std::string& item : *list)
                items += (items.empty() ? "" : ",") + item;
        line((items.empty() ? std::string("the same codes; ")
                            : (f.Dropped.empty() ? "adds "
                               : f.Added.empty() ? "drops "
                                                 : "adds and drops ") +
                                  items + "; ") +
                 GroupedNumber(static_cast<std::uint64_t>(f.WordsBefore)) + " -> " +
                 GroupedNumber(static_cast<std::uint64_t>(f.WordsAfter)) + " words (" +
                 SignedNumber(f.WordsAfter - f.WordsBefore) + ")",
             4);
    }
    if (!any)
        line("No font's choice changed.", 2);
    const auto part = [](const TMemoryUsage& m, bool withCapacity) {
        return std::to_string(m.TruePercent) + "%" + (withCapacity ? " of " + GroupedNumber(m.Capacity) : "");
    };
    // A capacity that stays the same is said once, after the second percentage. When it differs,
    // both percentages name their own, as they could not be compared otherwise.
    const bool sameCapacity = c.Before.Capacity == c.After.Capacity;
    line("Total: " + GroupedNumber(c.Before.Bytes) + " -> " + GroupedNumber(c.After.Bytes) + " bytes (" +
             SignedNumber(c.BytesDifference) + " bytes); " + part(c.Before, !sameCapacity) + " -> " +
             part(c.After, true),
         2);
    // At most one of these lines appears. When the output fitted before and still fits, the totals
    // are enough.
    if (c.StopsFitting)
        line("The change makes the output stop fitting: " + GroupedNumber(c.After.BytesOver) + " bytes over.", 2);
    else if (c.StartsFitting)
        line("The change makes the output fit: " + GroupedNumber(c.After.BytesFree) + " bytes free.", 2);
    else if (!c.After.Fits)
        line("The output did not fit before the change either: " + GroupedNumber(c.After.BytesOver) + " bytes over.",
             2);
    return text.str();
}

// Covers all the fonts, used or not, in a wide or a narrow table. The parts after the table are
// the same in both views.
std::string InfoText(const TJobReport& r, std::optional<int> columns)
{
    TText text;
    text << "QX file:        " << EscapeControls(r.QxFile) << "\nFont data file: " << EscapeControls(r.FntFile) << "\n";
    if (r.JobFile)
        text << "Choices from " << EscapeControls(*r.JobFile) << "\n";
    text << TextsLines(r, columns) << "\n";
    const std::vector<TFontProjection>& shown = r.Projection.Fonts;
    // Every column when the names fit beside them; else the narrow view: the index, the name, whether it is
    // used, its start, whether it is big, the groups kept and the words it takes after Generate.
    constexpr std::size_t AllOthers = 108;
    // 108 is the width of all the columns but the name, with the gaps between them, so a longest
    // name of 12 characters needs 120 columns. Without a limit the wide table is used.
    const bool all = !columns || NameWidth(shown, false, 0, std::nullopt) + AllOthers <= std::size_t(*columns);
    if (all) {
        // No limit is passed here, because the test above has already found room for the full
        // names; they are padded but not cut.
        const std::size_t nameWidth = NameWidth(shown, false, AllOthers, std::nullopt);
        text << "Font  " << Pad("Name", nameWidth)
             << "  Used  Start  Big  Kept                        RowWords  Glyphs       Words        Bytes  Words "
                "after\n";
        for (const TFontProjection& f : shown) {
            text << Num(f.Font, 4) << "  " << Pad(SafeName(f), nameWidth) << "  " << Pad(f.Used ? "yes" : "no", 4)
                 << "  " << Num(f.Start, 5) << "  " << Pad(f.Big ? "yes" : "no", 3) << "  " << Pad(KeptText(f), 26)
                 << "  " << Num(f.RowWords, 8) << "  " << Num(f.Glyphs, 6) << "  " << Num(f.WordsBefore, 10) << "  "
                 << Num(f.BytesBefore, 11) << "  " << Num(f.WordsAfter, 11) << "\n";
        }
    } else {
        const std::size_t keptWidth = KeptWidth(shown, false);
        // 39 is what the index, used, start, big and words columns take with their gaps. The kept
        // column gets its full width first, and the names share what is left.
        const std::size_t nameWidth = NameWidth(shown, false, 39 + keptWidth, columns);
        text << "Font  " << Pad("Name", nameWidth) << "  Used  Start  Big  " << Pad("Kept", keptWidth)
             << "  Words after\n";
        for (const TFontProjection& f : shown)
            text << Num(f.Font, 4) << "  " << Pad(Elide(SafeName(f), nameWidth), nameWidth) << "  "
                 << Pad(f.Used ? "yes" : "no", 4) << "  " << Num(f.Start, 5) << "  " << Pad(f.Big ? "yes" : "no", 3)
                 << "  " << Pad(KeptText(f), keptWidth) << "  " << Num(f.WordsAfter, 11) << "\n";
    }
    GroupTables(text, shown);
    // Maps holds font numbers counted from 1, so font n must stand at index n - 1 of the
    // projection's fonts.
    for (const int font : r.Maps)
        text << "\n" << CharMapText(shown[static_cast<std::size_t>(font - 1)]);
    text << "\nBitmap  A x B           Offset       Words\n";
    for (const TBitmapProjection& b : r.Projection.Bitmaps)
        text << Num(b.Entry, 6) << "  " << Pad(std::to_string(b.A) + " x " + std::to_string(b.B), 12) << "  "
             << Num(b.Offset, 10) << "  " << Num(b.Words, 10) << "\n";
    if (r.Projection.Bitmaps.empty())
        text << "(none)\n";
    text << "\nUsed fonts and bitmaps: " << GroupedNumber(r.Projection.WordsBefore) << " words, "
         << GroupedNumber(r.Projection.BytesBefore) << " bytes\n";
    text << "After Generate: " << GroupedNumber(r.Projection.TotalWords) << " words\n";
    text << MemoryText(r.Projection.Memory, columns) << "\n";
    if (r.Against)
        text << AgainstText(r, columns);
    return text.str();
}

// Lists the used fonts, then the totals, maps, memory and comparison, and ends with what became of
// the output. The widths are measured over used fonts too, to match the rows.
std::string GenerateText(const TJobReport& r, std::optional<int> columns)
{
    TText text;
    const std::vector<TFontProjection>& shown = r.Projection.Fonts;
    const std::size_t keptWidth = KeptWidth(shown, true);
    // 40 is the width of the fixed columns and their gaps; it changes with the rows written below.
    const std::size_t nameWidth = NameWidth(shown, true, 40 + keptWidth, columns);
    if (const std::string texts = TextsLines(r, columns); !texts.empty())
        text << texts << "\n";
    text << "Font  " << Pad("Name", nameWidth) << "  Big  " << Pad("Kept", keptWidth)
         << "  Words before  Words after\n";
    for (const TFontProjection& f : shown) {
        if (!f.Used)
            continue;
        text << Num(f.Font, 4) << "  " << Pad(Elide(SafeName(f), nameWidth), nameWidth) << "  "
             << Pad(f.Big ? "yes" : "no", 3) << "  " << Pad(KeptText(f), keptWidth) << "  " << Num(f.WordsBefore, 12)
             << "  " << Num(f.WordsAfter, 11) << "\n";
    }
    // The totals line up with the last column.
    const std::size_t totalsWidth = nameWidth + keptWidth + 29;
    // The 29 in totalsWidth is the 40 fixed columns less the 11 of the last number, so the totals
    // end under "Words after".
    text << Pad("Bitmaps", totalsWidth) << Num(r.Projection.BitmapWords, 11) << "\n";
    text << Pad("Total", totalsWidth) << Num(r.Projection.TotalWords, 11) << "\n";
    for (const int font : r.Maps)
        text << "\n" << CharMapText(shown[static_cast<std::size_t>(font - 1)]);
    text << "\n" << MemoryText(r.Projection.Memory, columns) << "\n";
    if (r.Against)
        text << AgainstText(r, columns) << "\n";
    // FitFonts is absent when no fit was asked for, and may be present but empty when no big font
    // was left to choose for. With the two values of FitFits this makes four messages.
    if (r.FitFonts) {
        std::string fonts;
        for (const int i : *r.FitFonts)
            fonts += (fonts.empty() ? "" : ", ") + std::to_string(i);
        if (fonts.empty())
            text << (r.FitFits ? "Fit: no big font left to choose for; --keep gives every one's groups\n"
                               : "Fit: nothing fits; --keep gives the groups of every big font\n");
        else
            text << BreakLine((r.FitFits
                                   ? "Fit: chose the groups of font(s) "
                                   : "Fit: nothing fits; the smallest output keeps no optional group in font(s) ") +
                                  fonts,
                              columns, 5)
                 << "\n";
        // Breaking at " --keep " keeps an option and its value on the same line, so the lines can
        // be copied as options.
        if (r.FitFits && !fonts.empty())
            text << BreakLine("Fit as options: " + EscapeControls(r.FitKeeps), columns, 16, " --keep ") << "\n";
    }
    if (r.JobFile)
        text << "Choices from " << EscapeControls(*r.JobFile) << "\n";
    // The order matters: a check is reported as stale or current before the dry run or the fit is
    // looked at. "Wrote" comes last and needs FitFits to be true, so a run without a fit must have
    // it set as well.
    if (r.Checked && r.Difference) {
        // The difference goes below the file's name when both are too wide for one line.
        const std::string stale = "Stale: " + EscapeControls(r.Difference->File) + ":";
        const std::string difference = DifferenceText(*r.Difference);
        const bool fits = !columns || Utf8Chars(stale) + 1 + difference.size() <= static_cast<std::size_t>(*columns);
        text << stale << (fits ? " " : "\n  ") << difference << "\n";
    } else if (r.Checked)
        text << "Current: " << EscapeControls(r.FntOut) << "\n         " << EscapeControls(r.QxOut) << "\n";
    else if (r.DryRun)
        text << "Dry run: nothing written.\n";
    else if (!r.FitFits)
        text << "Nothing written.\n";
    else
        text << "Wrote " << EscapeControls(r.FntOut) << "\n      " << EscapeControls(r.QxOut) << "\n";
    // A fit that failed leaves no saved choices to report, even when SavedJob is set.
    if (r.SavedJob && r.FitFits)
        text << "Saved the choices to " << EscapeControls(*r.SavedJob) << "\n";
    return text.str();
}

namespace {

// A font's object; without its codes when they are written apart (ReportJsonText).
json FontJson(const TJobReport& r, const TFontProjection& f, bool withCodes = true)
{
    // The keys appear in the report in this order. "kept" lists group names, while "keep" holds
    // the whole choice as one text. Without codes the key stays with an empty list, which marks
    // for TJsonText::Font where to write them.
    return {{"index", f.Font},
            {"name", f.Name},
            {"used", f.Used},
            {"big", f.Big},
            {"kept", KeptGroupNames(f)},
            {"keep", KeepSpecText(f.Choice)},
            {"wordsBefore", f.WordsBefore},
            {"wordsAfter", f.WordsAfter},
            {"start", f.Start},
            {"rowWords", f.RowWords},
            {"glyphs", f.Glyphs},
            {"add", CodeListJson(f.Choice.Codes.Add)},
            {"drop", CodeListJson(f.Choice.Codes.Drop)},
            {"texts", FontTexts(r, f)},
            {"missing", f.Missing},
            {"groups", ClassesJson(f)},
            {"codes", withCodes ? CodesJson(f) : json::array()},
            {"lostBits", LostBitsJson(f)}};
}

// The report without its fonts (an empty list in their place): the fonts are many small objects, made
// one at a time where the text is written.
json ReportJsonWithoutFonts(const TJobReport& r);

// JSON text as the encoder writes it (indented by 2, or compact on one line), but for arrays and objects
// that hold no array or object, which take one line each: a font's codes, a bitmap, a list of groups. Every
// control character in a string (C0, DEL, C1) is escaped as \u00NN; bytes that are not UTF-8 become U+FFFD.
class TJsonText {
public:
    explicit TJsonText(bool compact) : compact_(compact) {}

    // depth is the level of the value itself: its items are indented one level deeper, and its
    // closing bracket returns to depth. The caller has already written the indent and the key
    // before it.
    void Value(const json& v, int depth)
    {
        if (v.is_primitive()) {
            Scalar(v);
            return;
        }
        const bool array = v.is_array();
        if (v.empty()) {
            text_ += array ? "[]" : "{}";
            return;
        }
        // An array or object of plain values stays on one line, as in {"rows": 3, "codes": 2}. A
        // single nested item is enough to put all the items on lines of their own.
        const bool flat = std::all_of(v.begin(), v.end(), [](const json& e) { return e.is_primitive(); });
        text_ += array ? '[' : '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first)
                text_ += flat && !compact_ ? ", " : ",";
            first = false;
            if (!flat)
                Break(depth + 1);
            // The library throws when an array's iterator is asked for a key, so the kind is
            // tested first.
            if (!array)
                Key(it.key());
            Value(*it, depth + 1);
        }
        if (!flat)
            Break(depth);
        text_ += array ? ']' : '}';
    }
    void Key(const std::string& key)
    {
        String(key);
        text_ += compact_ ? ":" : ": ";
    }
    // Does nothing in compact form, so callers need no test of their own.
    void Break(int depth)
    {
        if (compact_)
            return;
        text_ += '\n';
        text_.append(2 * static_cast<std::size_t>(depth), ' ');
    }
    void Raw(std::string_view piece) { text_ += piece; }

    // A font's object, its codes written straight from the character model: as Value would write
    // FontJson(f), without making thousands of small objects first.
    void Font(const TJobReport& r, const TFontProjection& f, int depth)
    {
        // Goes through the keys FontJson gives, so a new key there is written here without a
        // change. Only "codes" is replaced, by the list written straight from the figures.
        const json font = FontJson(r, f, false);
        text_ += '{';
        bool first = true;
        for (auto it = font.begin(); it != font.end(); ++it) {
            text_ += first ? "" : ",";
            first = false;
            Break(depth + 1);
            Key(it.key());
            if (it.key() == "codes")
                Codes(f, depth + 1);
            else
                Value(*it, depth + 1);
        }
        Break(depth);
        text_ += '}';
    }

private:
    // Must write what Value would write for CodesJson: the same keys in the same order, codes
    // without a glyph left out, and one line for an object.
    void Codes(const TFontProjection& f, int depth)
    {
        const char* const sep = compact_ ? "," : ", ";
        // The keys and the class names are plain ASCII: written as they are.
        const auto key = [&](std::string_view k) {
            text_ += '"';
            text_ += k;
            text_ += compact_ ? "\":" : "\": ";
        };
        bool any = false;
        text_ += '[';
        for (int code = 0; code < CodeCount; ++code) {
            const TCodeFigures& c = f.Chars[static_cast<std::size_t>(code)];
            if (!c.Present)
                continue;
            text_ += any ? "," : "";
            any = true;
            Break(depth + 1);
            text_ += '{';
            key("code");
            Number(code);
            text_ += sep;
            key("group");
            text_ += '"';
            text_ += ClassName(c.Class);
            text_ += '"';
            text_ += sep;
            key("words");
            Number(c.Words);
            text_ += sep;
            key("wordsAfter");
            Number(c.WordsAfter);
            text_ += sep;
            key("kept");
            text_ += c.Kept ? "true" : "false";
            text_ += sep;
            key("losesBits");
            text_ += c.LostRows < 0 ? "null" : c.LostRows > 0 ? "true" : "false";
            text_ += '}';
        }
        // A font without glyphs gives "[]" on one line, as Value writes an empty array.
        if (any)
            Break(depth);
        text_ += ']';
    }

public:
    // Moves the text out, so it is the last call on the object.
    std::string Take() { return std::move(text_); }

private:
    // Numbers, flags and plain strings written as they are (a report has thousands); anything else as the
    // encoder writes it, its controls escaped.
    void Scalar(const json& v)
    {
        switch (v.type()) {
        case json::value_t::null: text_ += "null"; return;
        case json::value_t::boolean: text_ += v.get<bool>() ? "true" : "false"; return;
        case json::value_t::number_integer: Number(v.get<std::int64_t>()); return;
        case json::value_t::number_unsigned: Number(v.get<std::uint64_t>()); return;
        case json::value_t::string: String(v.get_ref<const std::string&>()); return;
        default: break;
        }
        // Reached by kinds not listed above, such as floating-point numbers. With the replace
        // handler, dump puts a substitute for bytes that are not UTF-8 instead of throwing.
        text_ += EscapeControls(v.dump(-1, ' ', false, json::error_handler_t::replace), TEscapeStyle::Json);
    }
    template <typename T>
    void Number(T n)
    {
        // A 64-bit number takes at most 20 characters, with or without a sign, so 24 suffice and
        // the error code of to_chars needs no test.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text_.append(digits, end);
    }
    // Printable ASCII without a quote or a backslash needs no escape.
    void String(const std::string& s)
    {
        const bool plain =
            std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
        // The library adds the quotes and escapes first, then EscapeControls handles the controls
        // it leaves as they are. A plain string skips both steps and just gets its quotes.
        if (!plain) {
            text_ += EscapeControls(json(s).dump(-1, ' ', false, json::error_handler_t::replace), TEscapeStyle::Json);
            return;
        }
        text_ += '"';
        text_ += s;
        text_ += '"';
    }

    bool compact_;
    std::string text_;
};

} // namespace

json ReportJson(const TJobReport& r)
{
    json out = ReportJsonWithoutFonts(r);
    // Refers to the empty list already in the document. No key may be added to `out` while it is
    // in use, since ordered_json can move its values when it grows.
    json& fonts = out["fonts"];
    for (const TFontProjection& f : r.Projection.Fonts)
        fonts.push_back(FontJson(r, f));
    return out;
}

std::string ReportJsonText(const TJobReport& r, bool compact)
{
    const json top = ReportJsonWithoutFonts(r);
    TJsonText text(compact);
    text.Raw("{");
    bool first = true;
    // The outer object is written by hand, with its keys at level 1 and the fonts at level 2, so
    // that fonts can be made one at a time. The empty "fonts" list in `top` serves only to mark
    // their place among the keys.
    for (auto it = top.begin(); it != top.end(); ++it) {
        text.Raw(first ? "" : ",");
        first = false;
        text.Break(1);
        text.Key(it.key());
        if (it.key() != "fonts") {
            text.Value(*it, 1);
            continue;
        }
        text.Raw("[");
        for (std::size_t k = 0; k < r.Projection.Fonts.size(); ++k) {
            text.Raw(k == 0 ? "" : ",");
            text.Break(2);
            text.Font(r, r.Projection.Fonts[k], 2);
        }
        text.Break(1);
        text.Raw("]");
    }
    text.Break(0);
    text.Raw("}\n");
    return text.Take();
}

namespace {

json ReportJsonWithoutFonts(const TJobReport& r)
{
    json fonts = json::array();
    json bitmaps = json::array();
    for (const TBitmapProjection& b : r.Projection.Bitmaps)
        bitmaps.push_back({{"entry", b.Entry}, {"a", b.A}, {"b", b.B}, {"offset", b.Offset}, {"words", b.Words}});

    json out = {{"schema", JsonSchema},
                {"command", r.Command},
                {"qx", r.QxFile},
                {"fnt", r.FntFile},
                {"job", r.JobFile ? json(*r.JobFile) : json(nullptr)},
                {"fonts", fonts},
                {"bitmaps", bitmaps},
                {"bitmapWords", r.Projection.BitmapWords},
                {"wordsBefore", r.Projection.WordsBefore},
                {"wordsAfter", r.Projection.TotalWords},
                {"memory", MemoryJson(r.Projection.Memory)},
                {"warnings", r.Warnings}};
    // Optional parts are left out altogether when absent, unlike "job" above, which is null. A
    // reader has to allow for a missing key here.
    if (r.Against)
        out["against"] = AgainstJson(r);
    if (r.Command == "info") { // only a validator lists problems; generate stops at the first
        json problems = json::array();
        for (const auto& p : r.Problems)
            problems.push_back({{"file", p.File}, {"message", p.Message}});
        out["problems"] = problems;
    } else {
        out["dryRun"] = r.DryRun;
        // True only when none of the three reasons for not writing holds: a dry run, a check, or a
        // fit that failed.
        out["written"] = !r.DryRun && !r.Checked && r.FitFits;
        out["outputs"] = {{"fnt", r.FntOut}, {"qx", r.QxOut}};
        if (r.FitFonts)
            out["fit"] = {{"fits", r.FitFits}, {"fonts", *r.FitFonts}};
        if (r.SavedJob && r.FitFits)
            out["savedJob"] = *r.SavedJob;
        if (r.Checked)
            out["check"] = CheckJson(r);
    }
    return out;
}

} // namespace

// Carries the same schema number as a report; the "error" key tells the two apart, as a report has
// none at its top level.
json ErrorJson(const std::string& file, const std::string& message)
{
    return {{"schema", JsonSchema}, {"error", {{"file", file}, {"message", message}}}};
}

std::string DumpJson(const json& doc, bool compact)
{
    // The encoder escapes the C0 controls only; DEL and the C1 controls get the same treatment here.
    return EscapeControls(doc.dump(compact ? -1 : 2, ' ', false, json::error_handler_t::replace), TEscapeStyle::Json) +
           "\n";
}

TReportStyle ChooseReportStyle(bool json, bool quiet, std::size_t jobs)
{
    // JSON wins over quiet when both are asked for. With several jobs a report takes one line, so
    // that a reader can split the output at newlines.
    if (json)
        return jobs > 1 ? TReportStyle::JsonLines : TReportStyle::Json;
    if (quiet)
        return TReportStyle::Quiet;
    return jobs > 1 ? TReportStyle::Summary : TReportStyle::Text;
}

namespace {

// What a job's line among several says it came to.
std::string SummaryOutcome(const TJobReport& r)
{
    if (r.Command == "info")
        return r.Problems.empty() ? "no fault found" : std::to_string(r.Problems.size()) + " fault(s) found";
    // The same order as at the end of GenerateText: a check first, then a dry run, then whether
    // the fit succeeded.
    if (r.Checked)
        return r.Difference ? "stale, " + EscapeControls(r.Difference->File) + " " + DifferenceText(*r.Difference)
                            : "current";
    return r.DryRun    ? "dry run, nothing written"
           : r.FitFits ? "wrote " + EscapeControls(r.FntOut) + " and " + EscapeControls(r.QxOut)
                       : "nothing fits, nothing written";
}

// One job's line among several: "FILE: OUTCOME; MEMORY FIGURE", the figure on a line of its own below
// when the whole would be wider than `columns`.
std::string SummaryLine(const std::string& qxFile, const TJobReport& r, std::optional<int> columns)
{
    // Drops the first words of MemoryLine, because the figure follows the outcome here. Prefix
    // must equal the start of that line.
    const std::string figure = MemoryLine(r.Projection.Memory);
    constexpr std::string_view Prefix = "Memory usage: ";
    const std::string head = EscapeControls(qxFile) + ": " + SummaryOutcome(r);
    const std::string line = head + "; " + figure.substr(Prefix.size());
    if (!columns || Utf8Chars(line) <= static_cast<std::size_t>(*columns))
        return line + "\n";
    return head + "\n  " + figure.substr(Prefix.size()) + "\n";
}

} // namespace

// The quiet style leaves the switch and gets an empty string, which the caller can print without a
// test.
std::string TPrinter::Report(const std::string& qxFile, const TJobReport& report) const
{
    switch (style_) {
    case TReportStyle::Text:
        return report.Command == "info" ? InfoText(report, columns_) : GenerateText(report, columns_);
    case TReportStyle::Summary: return SummaryLine(qxFile, report, columns_);
    case TReportStyle::Json: return ReportJsonText(report, false);
    case TReportStyle::JsonLines: return ReportJsonText(report, true);
    case TReportStyle::Quiet: break;
    }
    return {};
}

std::string TPrinter::Fault(const std::string& file, const std::string& message,
                            const std::optional<TFaultPlace>& place) const
{
    // Outside the JSON styles the result is empty, so a fault has to reach the user of a text or
    // quiet run some other way.
    if (style_ != TReportStyle::Json && style_ != TReportStyle::JsonLines)
        return {};
    json doc = ErrorJson(file, message);
    // The place is added to the error object already in the document; without one the three keys
    // are absent rather than null.
    if (place) {
        doc["error"]["line"] = place->Line;
        doc["error"]["column"] = place->Column;
        doc["error"]["byteOffset"] = place->Offset;
    }
    return DumpJson(doc, style_ == TReportStyle::JsonLines);
}

std::string TPrinter::Failed(const std::string& qxFile, int status, bool interrupted) const
{
    // Gives a line in the summary style alone, where a job among several would otherwise have
    // none.
    if (style_ != TReportStyle::Summary)
        return {};
    return EscapeControls(qxFile) + (interrupted ? ": interrupted, nothing written\n"
                                                 : ": failed (exit status " + std::to_string(status) + ")\n");
}

std::string TPrinter::NotStarted(const std::string& qxFile, std::string_view why) const
{
    // A job that did not start gets a line in the summary style and an error object in the JSON
    // styles. In the text and quiet styles Fault returns nothing.
    const std::string said = "not started: " + std::string(why);
    if (style_ == TReportStyle::Summary)
        return EscapeControls(qxFile) + ": " + said + "\n";
    return Fault(qxFile, said);
}

} // namespace qx
