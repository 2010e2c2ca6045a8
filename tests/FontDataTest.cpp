#include "formats/FontData.h"
#include "formats/QxError.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace qx {
namespace {

TEST(FntReader, ReadsLittleEndianWordsAndRefusesATrailingPartWord)
{
    const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0xFF, 0x00, 0x00, 0x80, 0xAA};
    TMemoryInput input(bytes.data(), bytes.size(), "part.fnt");
    TFntReader in(input);
    EXPECT_EQ(in.SizeWords(), 2u);
    EXPECT_EQ(in.ReadWord(), 0x04030201u);
    EXPECT_EQ(in.ReadWord(), 0x800000FFu);
    try {
        in.ReadWord();
        FAIL() << "the part-word was read";
    } catch (const QxError& e) {
        EXPECT_EQ(e.Describe(), "part.fnt: Read beyond end of file");
    }
}

// Buffered reads and seeking skips must give what reading word by word from the start gives, whatever
// the buffer size and the mix of operations.
TEST(FntReader, BufferingGivesTheSameWordsAndErrorsAsWordByWord)
{
    const auto words = test::CountingWords(1000, 7);
    const auto bytes = test::WordsToBytes(words);
    for (const std::size_t buffer : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4096}}) {
        TMemoryInput input(bytes.data(), bytes.size());
        TFntReader in(input, buffer);
        std::mt19937 rng(static_cast<unsigned>(buffer));
        std::size_t pos = 0;
        for (int op = 0; op < 2000; ++op) {
            const auto kind = rng() % 10;
            if (kind == 0) {
                in.Rewind();
                pos = 0;
            } else if (kind < 4) {
                const std::size_t n = rng() % 50;
                if (pos + n > words.size()) {
                    EXPECT_THROW(in.Skip(static_cast<std::int64_t>(n)), QxError);
                    in.Rewind();
                    pos = 0;
                } else {
                    in.Skip(static_cast<std::int64_t>(n));
                    pos += n;
                }
            } else if (pos < words.size()) {
                ASSERT_EQ(in.ReadWord(), words[pos]) << "buffer " << buffer << " op " << op;
                ++pos;
            } else {
                EXPECT_THROW(in.ReadWord(), QxError);
            }
            ASSERT_EQ(in.Position(), pos);
        }
    }
}

// The row conversion reads through peeked runs and the bulk copy through takes: mixed with single
// reads and skips, near buffer edges and the file's end, they too must follow reading word by word.
TEST(FntReader, PeekedRunsAndTakesFollowWordByWord)
{
    const auto words = test::CountingWords(700, 3);
    for (const std::size_t buffer :
         {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{40}, std::size_t{1024}}) {
        // The file ends at a whole word and at a part-word.
        for (const std::size_t extraBytes : {std::size_t{0}, std::size_t{3}}) {
            auto bytes = test::WordsToBytes(words);
            bytes.resize(bytes.size() + extraBytes, 0xEE);
            TMemoryInput input(bytes.data(), bytes.size());
            TFntReader in(input, buffer);
            std::mt19937 rng(static_cast<unsigned>(buffer * 7 + extraBytes));
            std::size_t pos = 0;
            for (int op = 0; op < 3000; ++op) {
                const auto kind = rng() % 8;
                const std::size_t n = rng() % 60;
                const std::string where = "buffer " + std::to_string(buffer) + " op " + std::to_string(op);
                if (kind == 0) {
                    in.Rewind();
                    pos = 0;
                } else if (kind < 4) { // a peeked run, part of it used
                    const std::uint32_t* p = in.Peek(n);
                    if (n > buffer || pos + n > words.size()) {
                        ASSERT_EQ(p, nullptr) << where;
                    } else {
                        ASSERT_NE(p, nullptr) << where;
                        for (std::size_t k = 0; k < n; ++k)
                            ASSERT_EQ(p[k], words[pos + k]) << where;
                        const std::size_t used = n == 0 ? 0 : rng() % (n + 1);
                        in.Advance(used);
                        pos += used;
                    }
                } else if (kind < 6) { // a take
                    if (pos == words.size()) {
                        std::size_t got = 0;
                        EXPECT_THROW(in.Take(n + 1, got), QxError) << where;
                        in.Rewind();
                        pos = 0;
                    } else {
                        std::size_t got = 0;
                        const std::uint32_t* p = in.Take(n + 1, got);
                        ASSERT_TRUE(got >= 1 && got <= n + 1 && pos + got <= words.size()) << where;
                        for (std::size_t k = 0; k < got; ++k)
                            ASSERT_EQ(p[k], words[pos + k]) << where;
                        pos += got;
                    }
                } else if (kind == 6 && pos + n <= words.size()) {
                    in.Skip(static_cast<std::int64_t>(n));
                    pos += n;
                } else if (pos < words.size()) {
                    ASSERT_EQ(in.ReadWord(), words[pos]) << where;
                    ++pos;
                } else {
                    EXPECT_THROW(in.ReadWord(), QxError) << where;
                }
                ASSERT_EQ(in.Position(), pos) << where;
            }
        }
    }
}

TEST(FntReader, SkippingNothingOrLessIsANoOp)
{
    const auto bytes = test::WordsToBytes(test::CountingWords(3));
    TMemoryInput input(bytes.data(), bytes.size());
    TFntReader in(input);
    in.Skip(0);
    in.Skip(-5);
    EXPECT_EQ(in.ReadWord(), 0u);
    in.Skip(2);
    EXPECT_THROW(in.ReadWord(), QxError);
}

TEST(FntWriter, WritesLittleEndianAcrossBufferBoundaries)
{
    const auto words = test::CountingWords(50, 0x01020300);
    const auto bytes = test::WordsToBytes(words);
    TMemoryInput input(bytes.data(), bytes.size());
    TFntReader in(input, 7);
    TMemoryOutput output("out.fnt");
    TFntWriter out(output, 5);
    out.WriteWord(0xDEADBEEF);
    out.WriteZeros(6);
    in.Skip(10);
    out.CopyFrom(in, 33);
    out.WriteWords(words.data(), 3);
    EXPECT_FALSE(output.Closed());
    out.Finish();
    EXPECT_TRUE(output.Closed());

    std::vector<std::uint32_t> expected = {0xDEADBEEF, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), words.begin() + 10, words.begin() + 43);
    expected.insert(expected.end(), words.begin(), words.begin() + 3);
    EXPECT_EQ(test::BytesToWords(output.Bytes()), expected);
    EXPECT_EQ(out.WordsWritten(), expected.size());
    EXPECT_EQ(output.Bytes()[0], 0xEF);
}

// Passes everything on to a file or memory output, noting where in the file each Write starts (kernel
// copies move the file's offset without a Write).
class TWatchedOutput final : public TByteOutput {
public:
    explicit TWatchedOutput(TByteOutput& to) : to_(to) {}
    void Write(const void* src, std::size_t n) override
    {
        const int fd = to_.NativeHandle();
        const auto at = fd >= 0 ? static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_CUR)) : memoryBytes_;
        Writes.emplace_back(at, n);
        memoryBytes_ += n;
        to_.Write(src, n);
    }
    void Close() override { to_.Close(); }
    const std::filesystem::path& Name() const override { return to_.Name(); }
    int NativeHandle() const override { return to_.NativeHandle(); }

    std::vector<std::pair<std::uint64_t, std::size_t>> Writes; // where, how many bytes

private:
    TByteOutput& to_;
    std::uint64_t memoryBytes_ = 0;
};

// Copies of input words are noted, joined when adjacent and made later: inside the kernel between real
// files when long, through the buffer when short. Mixed with other writes, across memory and real files,
// with buffers small and large, the output must be what copying word by word gives, and every write
// but the last must cover whole blocks of the buffer's size, where such blocks start in the file.
TEST(FntWriter, DeferredCopiesGiveTheWordsInOrder)
{
    const auto words = test::CountingWords(200000, 0x11000000);
    const auto bytes = test::WordsToBytes(words);
    test::TTempDir dir;
    test::WriteFile(dir / "in.fnt", bytes);
    // Memory and files.
    for (const int mode : {0, 1}) {
        const bool files = mode != 0;
        for (const std::size_t buffer : {std::size_t{3}, std::size_t{1000}, std::size_t{1} << 16}) {
            TMemoryInput memory(bytes.data(), bytes.size(), "in.fnt");
            const auto real = RealFileSystem().OpenRead(dir / "in.fnt");
            TFntReader in(files ? *real : static_cast<TByteInput&>(memory), buffer);
            const auto outName = dir / ("out-" + std::to_string(buffer) + "-" + std::to_string(mode));
            TMemoryOutput memoryOut(outName);
            const auto realOut = files ? RealFileSystem().CreateExclusive(outName) : nullptr;
            TWatchedOutput watched(files ? *realOut : static_cast<TByteOutput&>(memoryOut));
            TFntWriter out(watched, buffer);

            std::vector<std::uint32_t> expected;
            std::mt19937 rng(static_cast<unsigned>(buffer));
            for (int op = 0; op < 300; ++op) {
                const auto kind = rng() % 6;
                if (kind < 3) { // runs short and long, often right after the one before
                    const std::size_t n = kind == 0 ? rng() % 40000 : rng() % 300;
                    if (rng() % 3 == 0) {
                        in.Rewind();
                        in.Skip(static_cast<std::int64_t>(rng() % 1000));
                    }
                    const std::size_t at = in.Position();
                    const std::size_t copied = std::min(n, words.size() - at);
                    out.CopyFrom(in, static_cast<std::int64_t>(copied));
                    expected.insert(expected.end(), words.begin() + static_cast<std::ptrdiff_t>(at),
                                    words.begin() + static_cast<std::ptrdiff_t>(at + copied));
                } else if (kind == 3) {
                    out.WriteWord(static_cast<std::uint32_t>(op));
                    expected.push_back(static_cast<std::uint32_t>(op));
                } else if (kind == 4) { // reserved runs, up to the quarter block the writer has to spare
                    const std::size_t n = 1 + rng() % std::max<std::size_t>(buffer / 4, 1);
                    if (std::uint32_t* p = out.Reserve(n)) {
                        const std::size_t used = 1 + rng() % n;
                        for (std::size_t k = 0; k < used; ++k) {
                            p[k] = 0xABC00000u + static_cast<std::uint32_t>(op * 16 + k);
                            expected.push_back(p[k]);
                        }
                        out.Commit(used);
                    }
                } else {
                    in.Skip(
                        static_cast<std::int64_t>(std::min<std::size_t>(rng() % 5000, words.size() - in.Position())));
                }
                ASSERT_EQ(out.WordsWritten(), expected.size());
            }
            out.Finish();
            const auto written = files ? test::ReadFile(outName) : memoryOut.Bytes();
            EXPECT_EQ(test::BytesToWords(written), expected) << "buffer " << buffer << ", mode " << mode;
            const std::size_t block = buffer * 4;
            for (std::size_t k = 0; k + 1 < watched.Writes.size(); ++k) {
                const auto [at, n] = watched.Writes[k];
                ASSERT_TRUE(at % block == 0 && n % block == 0)
                    << "write " << k << " of " << n << " bytes at " << at << ", buffer " << buffer << ", mode " << mode;
            }
        }
    }
}

// A copy past the file's end fails as reading would, after the words that are there.
TEST(FntWriter, ACopyPastTheEndFailsWhereReadingDoes)
{
    const auto words = test::CountingWords(100);
    const auto bytes = test::WordsToBytes(words);
    for (const std::size_t buffer : {std::size_t{3}, std::size_t{1} << 16}) {
        TMemoryInput input(bytes.data(), bytes.size(), "in.fnt");
        TFntReader in(input, buffer);
        TMemoryOutput output("out.fnt");
        TFntWriter out(output, buffer);
        out.CopyFrom(in, 60);
        try {
            out.CopyFrom(in, 41);
            FAIL() << "copied past the end";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), "in.fnt: Read beyond end of file");
        }
        EXPECT_EQ(in.Position(), 100u);
        out.Finish();
        EXPECT_EQ(test::BytesToWords(output.Bytes()), words) << "buffer " << buffer;
    }
}

// A font data file that shrinks under a noted copy fails at the flush as reading it would, and a stop
// check that throws ends the writing there.
TEST(FntWriter, AShrunkInputFailsAndAStopEndsTheWriting)
{
    const auto words = test::CountingWords(200000);
    test::TTempDir dir;
    test::WriteFile(dir / "in.fnt", test::WordsToBytes(words));
#ifndef _WIN32 // Windows lets nobody change the size of an input that a run holds open
    {
        const auto input = RealFileSystem().OpenRead(dir / "in.fnt");
        TFntReader in(*input);
        const auto output = RealFileSystem().CreateExclusive(dir / "shrunk");
        TFntWriter out(*output, 1000);
        out.WriteWord(7);
        out.CopyFrom(in, 150000);
        std::filesystem::resize_file(dir / "in.fnt", 100000 * WordBytes);
        try {
            out.Finish();
            FAIL() << "the copy of words the file lost went through";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), PathText(dir / "in.fnt") + ": Read beyond end of file");
        }
    }
    test::WriteFile(dir / "in.fnt", test::WordsToBytes(words));
#endif
    const auto input = RealFileSystem().OpenRead(dir / "in.fnt");
    TFntReader in(*input);
    const auto output = RealFileSystem().CreateExclusive(dir / "stopped");
    int checks = 0;
    try {
        TFntWriter out(*output, 1000);
        out.SetStopCheck([&] {
            if (++checks == 20)
                throw QxError("Cancelled");
        });
        for (int k = 0; k < 100; ++k) {
            out.CopyFrom(in, 1000);
            in.Skip(500);
            out.WriteZeros(1500);
        }
        out.Finish();
        FAIL() << "the stop check's throw was lost";
    } catch (const QxError& e) {
        EXPECT_EQ(e.Describe(), "Cancelled");
    }
    EXPECT_EQ(checks, 20) << "the writing went on after its stop";
}

} // namespace
} // namespace qx
