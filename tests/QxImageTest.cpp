/*
 * Pins down the byte layout of the fixed-size image and the wording of the errors raised around
 * it. The image tests write through the setters and look at the raw bytes, or the other way round,
 * so a field that is misplaced consistently in both getter and setter still shows. Reading a file
 * accepts one exact size and copies the bytes unchanged. The QxError tests check how action, file
 * name and text are joined and how platform error codes become texts.
 */
#include "formats/QxImage.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qx {
namespace {

using test::InterpretedBytes;

// The first and last entry of a table fix its base and spacing: table 1 runs from 143 to 1133 in
// nine steps of 110, table 2 from 1243 in steps of 48. Fonts are 1120 bytes apart, so font 16 ends
// at 20448 + 1120 = 21568, the size of the image.
TEST(QxImage, FieldsLieWhereTheTargetKeepsThem)
{
    struct Case {
        std::size_t pos;
        std::size_t expected;
    };
    const Case cases[] = {
        {TQxImage::FontRefPos(1, 1), 143},   {TQxImage::FontRefPos(1, 10), 1133}, {TQxImage::FontRefPos(2, 1), 1243},
        {TQxImage::FontRefPos(2, 10), 1675}, {TQxImage::FontRefPos(3, 1), 1723},  {TQxImage::FontRefPos(3, 10), 2101},
        {TQxImage::FontRefPos(4, 1), 2143},  {TQxImage::FontRefPos(4, 10), 2557}, {TQxImage::BitmapPos(0), 3188},
        {TQxImage::BitmapPos(9), 3593},      {TQxImage::FontPos(1), 3648},        {TQxImage::FontPos(16), 20448},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pos, c.expected);
}

TEST(QxImage, MultiByteFieldsAreLittleEndianInPlace)
{
    TQxImage image;
    image.SetGlyphOffset(2, 256, 0x01020304);
    image.SetRowWords(16, -2);
    image.SetBitmapOffset(9, 0x0A0B0C0D);
    image.SetBitmapB(9, 0x1122);
    image.SetBitmapA(9, 0x3344);
    image.SetStartClear(1, 0x55667788);

    const auto& raw = image.Raw();
    // Font 2 starts 1120 bytes after font 1. Its name field takes 80 bytes and each offset four,
    // so offset 256 lies at 1104 within the font, right before the StartClear field at 1108.
    const std::size_t glyphEnd = 3648 + 1120 + 80 + 256 * 4;
    EXPECT_EQ(raw[glyphEnd], 0x04);
    EXPECT_EQ(raw[glyphEnd + 3], 0x01);
    // -2 is stored as FE FF FF FF, and the last of these is also the last byte of the image.
    EXPECT_EQ(raw[20448 + 1116], 0xFE);
    EXPECT_EQ(raw[20448 + 1119], 0xFF);
    EXPECT_EQ(raw[3593 + 29], 0x0D);
    // BitmapB lies before BitmapA. If the two positions were swapped, the getters would still
    // return what the setters wrote, so the raw bytes are checked.
    EXPECT_EQ(raw[3593 + 33], 0x22);
    EXPECT_EQ(raw[3593 + 35], 0x44);
    EXPECT_EQ(raw[3648 + 1108], 0x88);
    EXPECT_EQ(image.RowWords(16), -2);
    EXPECT_EQ(image.BitmapA(9), 0x3344);
}

TEST(QxImage, WritingEveryFieldLeavesOtherBytesAlone)
{
    const auto interpreted = InterpretedBytes();
    TQxImage image;
    // 0xA5 differs from the bytes written below, so a write that strays outside the fields shows
    // as a change.
    for (auto& b : image.Raw())
        b = 0xA5;
    const TQxImage before = image;
    for (int t = 1; t <= FontRefTableCount; ++t)
        for (int e = 1; e <= FontRefEntryCount; ++e) {
            image.SetOffsetByte(t, e, 1);
            image.SetCompanionByte(t, e, 2);
            image.SetFontNumber(t, e, 3);
        }
    for (int k = 0; k < BitmapCount; ++k) {
        image.SetBitmapPresent(k, 0);
        image.SetBitmapOffset(k, -1);
        image.SetBitmapA(k, 0);
        image.SetBitmapB(k, 0);
    }
    for (int i = 1; i <= FontCount; ++i) {
        image.SetFontName(i, std::string(79, 'x'));
        // There are 257 offsets for 256 codes: a glyph ends where the next one begins, so code 255
        // needs offset 256.
        for (int c = 0; c <= 256; ++c)
            image.SetGlyphOffset(i, c, 0);
        image.SetStartClear(i, 0);
        image.SetRowWords(i, 0);
    }
    for (std::size_t k = 0; k < QxImageSize; ++k)
        if (!interpreted[k]) {
            ASSERT_EQ(image.Raw()[k], before.Raw()[k]) << "byte " << k;
        }
}

// Tables, entries and fonts count from 1, bitmaps from 0, so 0 is refused for a font and 10 is the
// first bitmap past the end. A name of 80 characters has no room beside the length byte in its
// 80-byte field.
TEST(QxImage, IndexesOutsideTheTablesAreRefused)
{
    TQxImage image;
    EXPECT_THROW(image.OffsetByte(0, 1), std::out_of_range);
    EXPECT_THROW(image.OffsetByte(5, 1), std::out_of_range);
    EXPECT_THROW(image.FontNumber(1, 11), std::out_of_range);
    EXPECT_THROW(image.BitmapOffset(10), std::out_of_range);
    EXPECT_THROW(image.RowWords(0), std::out_of_range);
    EXPECT_THROW(image.RowWords(17), std::out_of_range);
    EXPECT_THROW(image.GlyphOffset(1, 257), std::out_of_range);
    EXPECT_THROW(image.SetFontName(1, std::string(80, 'x')), std::out_of_range);
}

TEST(QxImage, NamesAreCutAt79AndReadAsLatin1)
{
    TQxImage image;
    image.Raw()[TQxImage::FontPos(2)] = 200; // the length byte claims more than the field holds
    for (std::size_t k = 1; k <= 79; ++k)
        image.Raw()[TQxImage::FontPos(2) + k] = 'a';
    // The setter throws for a long name, but raw bytes can still claim one. The getter cuts 200
    // down to 79; trusting the length byte would run on into the glyph offsets behind the name.
    EXPECT_EQ(image.FontName(2), std::string(79, 'a'));

    image.SetFontName(3, "Gr\xF6\xDF"
                         "e");
    EXPECT_EQ(Latin1ToUtf8(image.FontName(3)), "Gr\xC3\xB6\xC3\x9F"
                                               "e");
}

TEST(QxImage, ReadingAFileOfAnyOtherSizeIsRefused)
{
    test::TTempDir dir;
    for (const std::size_t size : {std::size_t{0}, QxImageSize - 1, QxImageSize + 1}) {
        const auto file = dir / "odd.qx";
        test::WriteFile(file, std::vector<std::uint8_t>(size, 1));
        try {
            ReadQxFile(RealFileSystem(), file);
            ADD_FAILURE() << "a file of " << size << " bytes was accepted";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), file.string() + " is not a QX file: it has " + std::to_string(size) +
                                        " bytes, a QX file has 21568.");
        }
    }
    std::vector<std::uint8_t> bytes(QxImageSize);
    // Multiples of 13 modulo 256 repeat after 256 bytes and have no equal neighbours, so shifted
    // or swapped bytes would be noticed.
    for (std::size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<std::uint8_t>(k * 13);
    test::WriteFile(dir / "ok.qx", bytes);
    const TQxImage image = ReadQxFile(RealFileSystem(), dir / "ok.qx");
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.Raw().begin()));
}

// What was being done and to which file, the file's name with its control characters escaped as font
// names are: a name can never move the cursor, ring the bell or start a new line on the terminal.
TEST(QxError, DescribeSaysTheActionAndQuotesTheName)
{
    struct TCase {
        QxError Error;
        std::string Text;
    };
    const auto ro = std::make_error_code(std::errc::read_only_file_system);
    // Describe gives the action, the file, a colon and the text. When the text already begins with
    // the file name, as in the directory case, the name is not put in front again.
    const std::vector<TCase> cases = {
        {QxError("File access denied (read-only file system)", "/srv/x/demo_t.lock", ro, "cannot create the lock file"),
         "cannot create the lock file /srv/x/demo_t.lock: File access denied (read-only file system)"},
        {QxError("File not found", "in.qx"), "in.qx: File not found"},
        {QxError("File not found", "a\x1b[31mred\a\n.qx"), "a\\x1B[31mred\\x07\\x0A.qx: File not found"},
        {QxError("Disk full", "bell\a_t.fnt", {}, "cannot write"), "cannot write bell\\x07_t.fnt: Disk full"},
        {QxError("line\n.fnt is a directory", "line\n.fnt"), "line\\x0A.fnt is a directory"},
        {QxError("nothing to generate"), "nothing to generate"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Error.Describe(), c.Text);
    // WithFile hands back an error with another file name and the same action and text. The cases
    // are const, so the one it is called on keeps its name.
    EXPECT_EQ(cases[0].Error.WithFile("x").Describe(),
              "cannot create the lock file x: File access denied (read-only file system)");
}

TEST(QxError, PlatformErrorsBecomeTheUsualTexts)
{
    struct Case {
        std::errc err;
        const char* text;
    };
    const Case cases[] = {
        {std::errc::no_such_file_or_directory, "File not found"},
        {std::errc::too_many_files_open, "Too many open files"},
        {std::errc::permission_denied, "File access denied"},
        {std::errc::read_only_file_system, "File access denied (read-only file system)"},
        {std::errc::no_space_on_device, "Disk full"},
        {std::errc::file_too_large, "Disk full"},
        {std::errc::filename_too_long, "Invalid filename (file name too long)"},
        // Anything else in the platform's words, never a bare number.
        {std::errc::io_error, "Input/output error"},
#ifndef _WIN32 // Windows' C library has no words for it ("Unknown error")
        {std::errc::too_many_symbolic_link_levels, "Too many levels of symbolic links"},
#endif
        {std::errc::is_a_directory, "Is a directory"},
#ifdef EDQUOT
        {static_cast<std::errc>(EDQUOT), "Disk full (quota exceeded)"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(IoErrorMessage(std::make_error_code(c.err)), c.text);
    // IoErrorWords gives the bare reason in lower case, the form that fits into the brackets of
    // "File access denied (read-only file system)".
    EXPECT_EQ(IoErrorWords(std::make_error_code(std::errc::read_only_file_system)), "read-only file system");
    EXPECT_EQ(IoErrorWords(std::make_error_code(std::errc::io_error)), "input/output error");

    test::TTempDir dir;
    try {
        // Here the folder is missing, in the next block the file alone. POSIX reports the same
        // error code for both, so the two texts need more than the code to tell them apart.
        RealFileSystem().OpenRead(dir / "no-such-dir" / "x.qx");
        ADD_FAILURE();
    } catch (const QxError& e) {
        EXPECT_STREQ(e.what(), "Invalid filename");
    }
    try {
        RealFileSystem().OpenRead(dir / "x.qx");
        ADD_FAILURE();
    } catch (const QxError& e) {
        EXPECT_EQ(e.Describe(), (dir / "x.qx").string() + ": File not found");
    }
}

} // namespace
} // namespace qx
