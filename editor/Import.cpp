#include "Import.h"

#include "Segments.h"
#include "formats/QxError.h"
#include "formats/Text.h"

namespace qx {

std::string BigFontRowText(const TQxImage& image, int font) { return Latin1ToUtf8(image.FontName(font)); }

namespace {

// Visits the text entries in scan order: entry by entry, and within an entry tables 1 to 4.
template <typename Visit>
void ForEachTextEntry(Visit&& visit)
{
    for (int entry = 1; entry <= FontRefEntryCount; ++entry)
        for (int table = 1; table <= FontRefTableCount; ++table)
            visit(table, entry);
}

// A font number of 16 or more names no font: the import is refused.
void CheckFontNumbers(const TQxImage& image, const std::filesystem::path& file)
{
    ForEachTextEntry([&](int table, int entry) {
        const std::uint8_t number = image.FontNumber(table, entry);
        if (number >= FontCount)
            throw QxError("text table " + std::to_string(table) + ", entry " + std::to_string(entry) +
                              " names font number " + std::to_string(number) + "; font numbers run from 0 to 15",
                          file);
    });
}

// The fonts the entries name are used; each font's start is the largest start column of its entries, or
// the last negative start in scan order.
void FindUsedFontsAndStarts(const TQxImage& image, TFontAnalysis& a)
{
    ForEachTextEntry([&](int table, int entry) {
        const std::uint8_t b = image.OffsetByte(table, entry);
        const int f = image.FontNumber(table, entry) + 1;
        a.FontUsed[f] = true;
        if (IsNegativeStart(b))
            a.FontStart[f] = b; // the last negative entry of a font wins
        if ((b & 0x0F) > a.FontStart[f])
            a.FontStart[f] = b & 0x0F; // the largest start column; never replaces a negative start
    });
}

// A font is big when its rows, placed at its start column, do not fit in the nine data words of an output
// segment; a negative start (a byte above 0x40) always makes it big. Notes what Generate will refuse.
void FindBigFonts(const TQxImage& image, TFontAnalysis& a)
{
    for (int i = 1; i <= FontCount; ++i) {
        if (std::int64_t{image.RowWords(i)} + a.FontStart[i] > BigFontThreshold)
            a.BigFont[i] = true;
        if (image.FontNameLength(i) > MaxNameLength)
            a.Warnings.push_back(FontLabel(image, i) + ": the name's length byte says " +
                                 std::to_string(image.FontNameLength(i)) + "; the name is cut to 79 characters");
        if (a.FontUsed[i] && image.RowWords(i) <= 0)
            a.Warnings.push_back(FontLabel(image, i) + " is used but its row width is " +
                                 std::to_string(image.RowWords(i)) + " words; Generate will refuse it");
    }
}

// Negative offset bytes and their companions are cleared. Entries that refer to a big font with a negative
// start move past the words its rows drop, rounded up to a whole 16-word segment.
void AdjustEntries(TQxImage& image, const TFontAnalysis& a)
{
    ForEachTextEntry([&](int table, int entry) {
        std::uint8_t b = image.OffsetByte(table, entry);
        if (IsNegativeStart(b)) {
            image.SetOffsetByte(table, entry, 0);
            image.SetCompanionByte(table, entry, 0);
            return;
        }
        const int f = image.FontNumber(table, entry) + 1;
        if (!a.BigFont[f] || !IsNegativeStart(a.FontStart[f]) || b == 0)
            return;
        b = static_cast<std::uint8_t>(b - a.FontStart[f]);
        if ((b & 0x0F) != 0)
            b = static_cast<std::uint8_t>((b & 0xF0) + 0x10);
        image.SetOffsetByte(table, entry, b);
    });
}

} // namespace

TFontAnalysis AnalyseFonts(TQxImage& image, const std::filesystem::path& file)
{
    CheckFontNumbers(image, file);
    TFontAnalysis a;
    FindUsedFontsAndStarts(image, a);
    FindBigFonts(image, a);
    AdjustEntries(image, a); // the image changes only once nothing can fail
    return a;
}

namespace {

// ImportQxImage on an image of the caller's, which the analysis changes and the state then takes (the
// caller is left with the state's earlier image).
TImportResult ImportOwnImage(TEditorState& state, TQxImage& image, const std::string& qxFileName)
{
    const std::string fntName = FntFileNameFor(qxFileName);
    TFontAnalysis analysis = AnalyseFonts(image, qxFileName);

    // Everything has been checked: only now does the editor state change.
    state.QxFileName = qxFileName;
    state.FntFileName = fntName;
    swap(state.QxImage, image);
    state.FontUsed = analysis.FontUsed;
    state.BigFont = analysis.BigFont;
    state.FontStart = analysis.FontStart;
    state.ImportedQxBytes.clear();
    state.ImportedFntIdentity.reset();
    state.Choice.Capacity.reset(); // a new job: its own job file, if any, names its capacity
    state.RowFont.fill(0);
    state.LostRows.fill({}); // of the earlier image's glyphs
    const std::vector<int> bigFonts = BigFontsOf(analysis.BigFont);
    for (std::size_t r = 0; r < bigFonts.size(); ++r)
        state.RowFont[r] = static_cast<std::uint8_t>(bigFonts[r]);
    return TImportResult{std::move(analysis.Warnings)};
}

} // namespace

TImportResult ImportQxImage(TEditorState& state, TQxImage image, const std::string& qxFileName)
{
    return ImportOwnImage(state, image, qxFileName);
}

TImportResult ImportQxFile(TEditorState& state, const std::filesystem::path& qxFile, TFileSystem& fs)
{
    const std::string qxName = PathText(qxFile);
    const std::string fntName = FntFileNameFor(qxName);
    if (!fs.Exists(qxFile))
        throw QxError("File not found", qxFile);
    if (!fs.Exists(fntName))
        throw QxError("Font data file not found", fntName);
    // The font data file's identity first: a change while the QX file is read then shows at Generate.
    const std::optional<TFileIdentity> fntIdentity = fs.Identity(fntName);
    TQxImage image = ReadQxFile(fs, qxFile);
    std::vector<std::uint8_t> bytes(image.Raw().begin(), image.Raw().end()); // as read, before the analysis
    TImportResult result = ImportOwnImage(state, image, qxName);
    state.ImportedQxBytes = std::move(bytes);
    state.ImportedFntIdentity = fntIdentity;
    return result;
}

std::vector<int> BigFontsOf(const TPerFont<bool>& bigFont)
{
    std::vector<int> fonts;
    for (int i = 1; i <= FontCount; ++i)
        if (bigFont[static_cast<std::size_t>(i)])
            fonts.push_back(i);
    return fonts;
}

} // namespace qx
