// A text file's characters as the target's codes: strict decoding, the place of every fault.
#include "editor/TextCodes.h"
#include "editor/CodeText.h"
#include "generate/Projection.h"
#include "support/Fixtures.h"
#include "support/PassThroughFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// "0x30 0x3A": a set's codes in order, to compare with what a case expects.
std::string CodesText(const TCodeSet& codes)
{
    std::string out;
    // The codes come out in ascending order whatever their order in the text, so an expected
    // string has to list them ascending: "OK" reads back as "0x4B 0x4F", the K first.
    for (int c = 0; c < CodeCount; ++c)
        if (codes.test(static_cast<std::size_t>(c)))
            out += (out.empty() ? "" : " ") + HexCode(c);
    return out;
}

// Each case decodes a whole text held in memory and compares the set of codes that results. The
// set keeps neither order nor count, so "aaa" is just 0x61.
TEST(TextCodes, DecodesEachCharacterAsTheCodeOfItsNumber)
{
    struct Case {
        const char* what;
        std::string bytes;
        TTextEncoding encoding;
        std::string codes;
    };
    const auto utf8 = TTextEncoding::Utf8;
    const auto latin1 = TTextEncoding::Latin1;
    // The case with control codes gives its length, 7, because it holds a NUL, at which a plain
    // literal would end. In UTF-8, C3 A9 decodes to 3 * 64 + 0x29 = 0xE9. The same three bytes EF
    // BB BF are skipped at the start of a UTF-8 text but are three codes in Latin-1, where no byte
    // sequence has a meaning of its own.
    const Case cases[] = {
        {"plain", "0:12", utf8, "0x30 0x31 0x32 0x3A"},
        {"a character twice is one code", "aaa", utf8, "0x61"},
        {"empty", "", utf8, ""},
        {"LF line ends", "a\nb\n", utf8, "0x61 0x62"},
        {"CRLF line ends", "a\r\nb\r\n", utf8, "0x61 0x62"},
        {"lone CR line ends", "a\rb\r", utf8, "0x61 0x62"},
        {"control codes are never kept", std::string("a\tb\x1B\x01\0c", 7), utf8, "0x61 0x62 0x63"},
        {"a BOM at the start is skipped", "\xEF\xBB\xBFOK", utf8, "0x4B 0x4F"},
        {"two-byte characters up to U+00FF", "\xC3\xA9t\xC3\xA9 \xC2\xA0\xC3\xBF", utf8, "0x20 0x74 0xA0 0xE9 0xFF"},
        {"DEL and C1 are codes like others", "\x7F\xC2\x85", utf8, "0x7F 0x85"},
        {"latin-1: each byte its code", "\xE9t\xE9\r\n\xFF", latin1, "0x74 0xE9 0xFF"},
        {"latin-1: a BOM is three codes", "\xEF\xBB\xBF", latin1, "0xBB 0xBF 0xEF"},
        {"latin-1: bytes that are not UTF-8", "\xC3\x28\x80", latin1, "0x28 0x80 0xC3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodesText(DecodeText(c.bytes, c.encoding, "s.txt")), c.codes) << c.what;
}

TEST(TextCodes, RefusesWhatNoCodeHoldsNamingTheFileLineAndColumn)
{
    struct Case {
        const char* what;
        std::string bytes;
        // Line and column count from 1, the column in characters; the offset counts bytes from 0.
        // In "Price \xE2\x82\xAC" six characters of one byte come first, so the fault is at column
        // 7, offset 6.
        std::size_t line, column;
        std::uint64_t offset;
        std::string message;
    };
    const Case cases[] = {
        {"a character beyond U+00FF", "Price \xE2\x82\xAC", 1, 7, 6,
         "strings.txt:1:7: '\xE2\x82\xAC' (U+20AC) has no code: the target's codes are 0 to 255"},
        {"columns in characters, lines after CRLF, LF and CR", "\xC3\xA9\r\nab\nc\r\xC3\xA9\xC4\x80", 4, 2, 11,
         "strings.txt:4:2: '\xC4\x80' (U+0100) has no code: the target's codes are 0 to 255"},
        {"a BOM is no column", "\xEF\xBB\xBF\xF0\x9F\x98\x80", 1, 1, 3,
         "strings.txt:1:1: '\xF0\x9F\x98\x80' (U+1F600) has no code: the target's codes are 0 to 255"},
        {"a BOM past the start is a character", "a\xEF\xBB\xBF", 1, 2, 1,
         "strings.txt:1:2: '\xEF\xBB\xBF' (U+FEFF) has no code: the target's codes are 0 to 255"},
        {"a combining mark", "e\xCC\x81", 1, 2, 1,
         "strings.txt:1:2: '\xCC\x81' (U+0301) has no code: the target's codes are 0 to 255 (a combining mark: "
         "write the character it marks as one precomposed character)"},
        {"invalid UTF-8: a lone continuation byte", "ab\ncd\x80", 2, 3, 5,
         "strings.txt:2:3: invalid UTF-8 at byte offset 5 (0x80)"},
        {"invalid UTF-8: a sequence cut by another character", "\xC3\xA9\xC3(", 1, 2, 2,
         "strings.txt:1:2: invalid UTF-8 at byte offset 2 (0xC3 0x28)"},
        {"invalid UTF-8: latin-1 bytes", "caf\xE9 ok", 1, 4, 3,
         "strings.txt:1:4: invalid UTF-8 at byte offset 3 (0xE9 0x20)"},
        {"invalid UTF-8: an overlong form", "\xC0\xAF", 1, 1, 0,
         "strings.txt:1:1: invalid UTF-8 at byte offset 0 (0xC0)"},
        {"invalid UTF-8: an overlong three-byte form", "\xE0\x80\xAF", 1, 1, 0,
         "strings.txt:1:1: invalid UTF-8 at byte offset 0 (0xE0 0x80)"},
        {"invalid UTF-8: a surrogate", "x\xED\xA0\x80", 1, 2, 1,
         "strings.txt:1:2: invalid UTF-8 at byte offset 1 (0xED 0xA0)"},
        {"invalid UTF-8: past U+10FFFF", "\xF4\x90\x80\x80", 1, 1, 0,
         "strings.txt:1:1: invalid UTF-8 at byte offset 0 (0xF4 0x90)"},
        {"invalid UTF-8: the text ends inside a character", "ok\n\xE2\x82", 2, 1, 3,
         "strings.txt:2:1: invalid UTF-8 at byte offset 3 (0xE2 0x82): the text ends inside a character"},
        {"UTF-16",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         1, 1, 0,
         "strings.txt:1:1: invalid UTF-8 at byte offset 0 (0xFF): the text looks like UTF-16, which is not "
         "read; save it as UTF-8"},
    };
    for (const Case& c : cases) {
        try {
            DecodeText(c.bytes, TTextEncoding::Utf8, "strings.txt");
            // Reached only when DecodeText returns without throwing. The failure is not fatal, so
            // the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const QxTextError& e) {
            EXPECT_EQ(e.Describe(), c.message) << c.what;
            EXPECT_EQ(e.File(), "strings.txt") << c.what;
            EXPECT_EQ(e.Line(), c.line) << c.what;
            EXPECT_EQ(e.Column(), c.column) << c.what;
            EXPECT_EQ(e.Offset(), c.offset) << c.what;
            // The reason alone must be the tail of the whole message: as many characters as it has
            // are cut from the end of the expected text and compared.
            EXPECT_EQ(c.message.substr(c.message.size() - e.Reason().size()), e.Reason()) << c.what;
        }
    }
}

TEST(TextCodes, EncodingNames)
{
    EXPECT_EQ(TextEncodingNamed("UTF-8"), TTextEncoding::Utf8);
    EXPECT_EQ(TextEncodingNamed("utf8"), TTextEncoding::Utf8);
    EXPECT_EQ(TextEncodingNamed("Latin-1"), TTextEncoding::Latin1);
    EXPECT_EQ(TextEncodingNamed("iso-8859-1"), TTextEncoding::Latin1);
    // An unknown encoding is an empty optional, not an exception and not a default.
    EXPECT_EQ(TextEncodingNamed("utf-16"), std::nullopt);
    // The name printed for an encoding must be accepted when read back, so a new name in one
    // function needs its match in the other.
    for (const TTextEncoding e : {TTextEncoding::Utf8, TTextEncoding::Latin1})
        EXPECT_EQ(TextEncodingNamed(TextEncodingName(e)), e);
}

// A file system whose reads return a few bytes at a time: a character cut between two reads.
class TTrickleFileSystem final : public test::TPassThroughFileSystem {
    // Owns the real input and forwards its size and name, so a reader sees the same file and
    // differs only in how much each read brings.
    class TTrickle final : public TByteInput {
    public:
        explicit TTrickle(std::unique_ptr<TByteInput> in) : in_(std::move(in)) {}
        std::uint64_t Size() const override { return in_->Size(); }
        std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
        {
            // Asks for at most 3 bytes, and never more than the caller's buffer takes. A reader
            // must go on from the count it gets back; one that took a short read for the end of
            // the file would lose the rest.
            return in_->ReadAt(pos, dst, std::min<std::size_t>(n, 3));
        }
        const std::filesystem::path& Name() const override { return in_->Name(); }

    private:
        std::unique_ptr<TByteInput> in_;
    };

public:
    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        // The base class is named because a plain OpenRead here would call this override again
        // without end.
        return std::make_unique<TTrickle>(TPassThroughFileSystem::OpenRead(file));
    }
};

TEST(TextCodes, ReadsAFileInPartsAndNamesAFileItCannotRead)
{
    test::TTempDir dir;
    const auto file = dir.Path() / "menu.txt";
    const std::string text = "\xEF\xBB\xBFZ\xC3\xA9ro\r\n\xC3\x89t\xC3\xA9\r\n";
    test::WriteFile(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    // The BOM and the two CRLF ends leave no code, and the \xC3\xA9 that occurs twice appears
    // once, as 0xE9.
    EXPECT_EQ(CodesText(ReadTextCodes(RealFileSystem(), file, TTextEncoding::Utf8)), "0x5A 0x6F 0x72 0x74 0xC9 0xE9");

    // The real file system reads the file in one part; the same codes, and the same fault, in parts.
    TTrickleFileSystem trickle;
    // Decoding the whole string at once is the reference. Read from the start in steps of 3 bytes,
    // the first CRLF is split: the CR is the ninth byte and the LF the tenth.
    EXPECT_EQ(ReadTextCodes(trickle, file, TTextEncoding::Utf8), DecodeText(text, TTextEncoding::Utf8, file));
    // Here the character itself is split: the first 3 bytes are a, b and E2, and 82 AC follow in
    // the next read. The decoder has to carry the unfinished character over and still give column
    // 3, where it began.
    const std::string cut = "ab\xE2\x82\xAC";
    test::WriteFile(file, std::vector<std::uint8_t>(cut.begin(), cut.end()));
    try {
        ReadTextCodes(trickle, file, TTextEncoding::Utf8);
        ADD_FAILURE() << "a character past U+00FF accepted";
    } catch (const QxTextError& e) {
        EXPECT_EQ(e.Column(), 3u);
        EXPECT_NE(e.Reason().find("(U+20AC)"), std::string::npos) << e.Reason();
    }

    // A file that cannot be opened must be told apart from one with bad text. Handlers are tried
    // in order, so a text error lands in the first and fails the test, while the expected error
    // reaches the second and names the file.
    try {
        ReadTextCodes(RealFileSystem(), dir.Path() / "none.txt", TTextEncoding::Utf8);
        ADD_FAILURE() << "a missing file read";
    } catch (const QxTextError&) {
        ADD_FAILURE() << "a missing file is no fault of its text";
    } catch (const QxError& e) {
        EXPECT_EQ(e.File(), dir.Path() / "none.txt");
        EXPECT_NE(e.Describe().find("File not found"), std::string::npos) << e.Describe();
    }
}

TEST(MissingGlyphs, AreTheTextsCodesWhoseGlyphHasNoWord)
{
    test::TImageBuilder b;
    // Font 1: glyphs for the digits, 'A' and 0xE9 only.
    b.Font(1, "Large", 2, 0, [](int c) { return (c >= '0' && c <= '9') || c == 'A' || c == 0xE9 ? 1 : 0; });
    const TQxImage image = b.Build();
    // The text gives the codes 0x31, 0x3A, 0x41, 0x85, 0xE9 and 0xFC. The font has 0x31, 0x41 and
    // 0xE9, which leaves the three expected, in ascending order.
    const TCodeSet text = DecodeText("A1:\t\xC3\xA9\xC3\xBC\xC2\x85", TTextEncoding::Utf8, "s.txt");
    EXPECT_EQ(GlyphsMissing(image, 1, text), (std::vector<int>{0x3A, 0x85, 0xFC})) << "the tab is no code";
    EXPECT_TRUE(GlyphsMissing(image, 1, DecodeText("0A", TTextEncoding::Utf8, "s.txt")).empty());

    // Filled in by hand, with no tie to the image above: these checks are about the wording of the
    // note alone.
    TFontProjection f;
    f.Font = 11;
    f.Name = "Large";
    EXPECT_EQ(MissingGlyphsNote(f), "") << "nothing missing, nothing said";
    f.Missing = {0xE9};
    EXPECT_EQ(MissingGlyphsNote(f), "font 11 (Large): the text uses 0xE9 '\xC3\xA9', which the font has no glyph "
                                    "for: the target shows nothing there");
    // Several codes change the wording to "glyphs" and put "and" before the last. 0x85 is a
    // control code, so it stands without a quoted character, while 0xFC is shown as its UTF-8
    // bytes.
    f.Missing = {0x3A, 0x85, 0xFC};
    EXPECT_EQ(MissingGlyphsNote(f), "font 11 (Large): the text uses 0x3A ':', 0x85 and 0xFC '\xC3\xBC', which the "
                                    "font has no glyphs for: the target shows nothing there");
    // The second argument limits how many codes are named; the others are counted, here 3 - 1 = 2
    // more. The plural follows the number missing, not the number named.
    EXPECT_EQ(MissingGlyphsNote(f, 1), "font 11 (Large): the text uses 0x3A ':' and 2 more, which the font has no "
                                       "glyphs for: the target shows nothing there");
}

} // namespace
} // namespace qx
