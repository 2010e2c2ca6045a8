// A run stops where it is asked to: by a signal or a Cancel, within a bounded amount of work anywhere in
// the pass, inside one huge glyph or bitmap too, and while it waits for another run's lock. What it had
// begun to write goes; the earlier outputs stay.
#include "WatchedFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/FontData.h"
#include "generate/Generate.h"
#include "generate/OutputFiles.h"
#include "generate/Projection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qx::test {
namespace {

// Words the reader or the writer may handle between two stop checks: a kernel copy's part, and the
// reader's buffer and the writer's (with its part to spare) on either side of it.
constexpr std::uint64_t MaxWordsBetweenChecks = KernelCopyPartWords + 3 * (std::uint64_t{1} << 14);

// Words of font data in the hostile jobs: 2 GiB, almost all of it a hole in a sparse file.
constexpr std::int32_t HugeWords = std::int32_t{1} << 29;

struct TShape {
    std::string Name;
    std::function<void(TImageBuilder&)> Build;
};

// Jobs of 21 KB whose one glyph or bitmap spans the font data file.
const std::vector<TShape>& HugeShapes()
{
    static const std::vector<TShape> shapes = {
        {"a glyph copied as it is",
         [](TImageBuilder& b) {
             b.AllEntries(1, 0).Font(1, "Copied", 1, 0, [](int c) { return c == 65 ? HugeWords : 0; });
         }},
        // (each one-word row becomes a segment of 16: an eighth of the rows keeps the output addressable)
        {"a glyph of a big font, converted",
         [](TImageBuilder& b) {
             b.AllEntries(1, 9).Font(1, "Big", 1, 0, [](int c) { return c == 65 ? HugeWords / 8 : 0; });
         }},
        {"a glyph of a big font whose rows are all dropped",
         [](TImageBuilder& b) {
             b.AllEntries(1, 0xFF).Font(1, "Dropped", 1, 0, [](int c) { return c == 65 ? HugeWords : 0; });
         }},
        {"a bitmap",
         [](TImageBuilder& b) { b.AllEntries(1, 0).UniformFont(1, "Small", 1, 0, 0).Bitmap(0, 0, 65535, 8192); }},
    };
    return shapes;
}

// Writes the job with a sparse font data file of HugeWords words and imports it.
TEditorState ImportHugeJob(const TTempDir& dir, const TShape& shape)
{
    TImageBuilder b;
    for (int i = 2; i <= FontCount; ++i)
        b.UniformFont(i, "Unused", 1, 0, 0);
    shape.Build(b);
    const auto qx = WriteJob(dir, b.Build(), {});
    std::filesystem::resize_file(dir / "job.fnt", std::uint64_t{HugeWords} * 4);
    TEditorState state;
    ImportQxFile(state, qx);
    return state;
}

bool HasTemporaries(const TTempDir& dir)
{
    const auto files = dir.Files();
    return std::any_of(files.begin(), files.end(),
                       [](const std::string& f) { return ParseRunFileName(f).has_value(); });
}

// The run asks whether to stop at least every MaxWordsBetweenChecks words read or written, inside one
// glyph or bitmap of half a billion words too; asked, it stops there, removes what it wrote and leaves
// the earlier outputs as they were.
TEST(Stop, HonouredWithinBoundedWorkInsideOneHugeGlyph)
{
    for (const TShape& shape : HugeShapes()) {
        SCOPED_TRACE(shape.Name);
        TTempDir dir;
        TEditorState state = ImportHugeJob(dir, shape);
        WriteFile(dir / "job_t.fnt", {1, 2, 3, 4});
        WriteFile(dir / "job_t.qx", {5, 6, 7, 8});

        TWatchedFileSystem fs;
        // Work so far: bytes read through the reader and bytes in the font data temporary (which copies
        // inside the kernel reach without a read).
        const auto work = [&] {
            std::uint64_t written = 0;
            for (const auto& f : fs.Created) {
                std::error_code ec;
                if (IsRunFileOf(f.filename().string(), dir / "job_t.fnt"))
                    written = std::max<std::uint64_t>(written, std::filesystem::file_size(f, ec));
            }
            return fs.BytesRead + written;
        };
        constexpr std::uint64_t stopAfterBytes = 32u << 20;
        std::uint64_t last = 0, maxGap = 0, checks = 0;
        fs.OnCheck = [&] {
            const std::uint64_t now = work();
            maxGap = std::max(maxGap, now - last);
            last = now;
            ++checks;
            return now >= stopAfterBytes ? SIGINT : 0;
        };
        try {
            Generate(state, ProjectOutput(state), {}, fs, false);
            ADD_FAILURE() << "the run was not stopped";
        } catch (const QxError& e) {
            EXPECT_STREQ(e.what(), "Interrupted");
            EXPECT_EQ(e.Code(), std::errc::interrupted);
        }
        EXPECT_GE(last, stopAfterBytes);
        EXPECT_LE(maxGap, MaxWordsBetweenChecks * 4) << "after " << checks << " checks";
        EXPECT_FALSE(HasTemporaries(dir));
        EXPECT_EQ(ReadFile(dir / "job_t.fnt"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(ReadFile(dir / "job_t.qx"), (std::vector<std::uint8_t>{5, 6, 7, 8}));
    }
}

// The flush of a large output at the end goes in steps with a stop check between them, so a stop there is
// seen within one step: asked while the complete font data file is being flushed (before the QX file is
// written), the run stops, removes what it wrote and leaves the earlier outputs as they were.
TEST(Stop, HonouredBetweenTheStepsOfTheFinalFlush)
{
    constexpr std::int32_t words = 12 << 20; // 48 MiB of font data, copied as it is
    TTempDir dir;
    TImageBuilder b;
    b.AllEntries(1, 0).Font(1, "Copied", 1, 0, [](int c) { return c == 65 ? words : 0; });
    for (int i = 2; i <= FontCount; ++i)
        b.UniformFont(i, "Unused", 1, 0, 0);
    const auto qx = WriteJob(dir, b.Build(), {});
    std::filesystem::resize_file(dir / "job.fnt", std::uint64_t{words} * 4);
    TEditorState state;
    ImportQxFile(state, qx);
    const std::uint64_t outBytes = ProjectOutput(state).Memory.Bytes;
    WriteFile(dir / "job_t.fnt", {1, 2, 3, 4});
    WriteFile(dir / "job_t.qx", {5, 6, 7, 8});

    for (const int stopAt : {0, 2}) { // never, then at the second check of the flush
        SCOPED_TRACE(stopAt == 0 ? "not stopped" : "stopped during the flush");
        TWatchedFileSystem fs;
        int flushChecks = 0;
        // In the flush: the font data file has all its bytes, the QX file none yet.
        const auto flushing = [&] {
            std::uint64_t fnt = 0, qxBytes = 1;
            for (const auto& f : fs.Created) {
                std::error_code ec;
                const std::uint64_t size = std::filesystem::file_size(f, ec);
                if (IsRunFileOf(f.filename().string(), dir / "job_t.fnt"))
                    fnt = ec ? 0 : size;
                else if (IsRunFileOf(f.filename().string(), dir / "job_t.qx"))
                    qxBytes = ec ? 1 : size;
            }
            return fnt == outBytes && qxBytes == 0;
        };
        fs.OnCheck = [&] { return flushing() && ++flushChecks == stopAt ? SIGTERM : 0; };
        try {
            Generate(state, ProjectOutput(state), {}, fs, false);
            EXPECT_EQ(stopAt, 0) << "the run was not stopped";
        } catch (const QxError& e) {
            EXPECT_NE(stopAt, 0) << e.Describe();
            EXPECT_STREQ(e.what(), "Interrupted");
        }
#if defined(__linux__)
        // The steps written back while the file was written are waited for as it goes: the flush at the
        // end has a step or two left, a check before each and one before the last flush of the rest.
        EXPECT_GE(flushChecks, 2);
        EXPECT_LE(flushChecks, 4) << "the flush at the end has more than two steps left";
#else
        EXPECT_GE(flushChecks, 1);
#endif
        EXPECT_FALSE(HasTemporaries(dir));
        if (stopAt != 0) {
            EXPECT_EQ(ReadFile(dir / "job_t.fnt"), (std::vector<std::uint8_t>{1, 2, 3, 4}));
            EXPECT_EQ(ReadFile(dir / "job_t.qx"), (std::vector<std::uint8_t>{5, 6, 7, 8}));
        } else {
            EXPECT_EQ(std::filesystem::file_size(dir / "job_t.fnt"), outBytes);
            WriteFile(dir / "job_t.fnt", {1, 2, 3, 4});
            WriteFile(dir / "job_t.qx", {5, 6, 7, 8});
        }
    }
}

#if defined(__linux__)
// A file flushed at once, with nothing written back before: the flush goes in steps of 8 MiB, the stop
// check called before each; a stop there ends the flush.
TEST(Stop, AFlushGoesInStepsWithAStopCheckBetween)
{
    TTempDir dir;
    const std::vector<std::uint8_t> chunk(1 << 20, 0x5A);
    for (const int stopAt : {0, 3}) {
        const auto out = RealFileSystem().CreateExclusive(dir / ("big" + std::to_string(stopAt)));
        for (int k = 0; k < 41; ++k) // 41 MiB: five steps of 8 MiB and a short one
            out->Write(chunk.data(), chunk.size());
        int checks = 0;
        out->SetStopCheck([&] {
            if (++checks == stopAt)
                throw QxError("Interrupted");
        });
        if (stopAt == 0) {
            out->Sync();
            EXPECT_EQ(checks, 6 + 1) << "a check before each step, and one before the file's own flush";
        } else {
            EXPECT_THROW(out->Sync(), QxError);
            EXPECT_EQ(checks, stopAt) << "no step after the stop";
        }
        out->Close();
    }
}
#endif

// A stop that comes once the new pair is in place does not wait for the earlier pair's removal (freeing
// a large file's blocks takes long): the backups stay, a note says so, and the next run removes them.
TEST(Stop, AStopAsTheSwapEndsLeavesTheBackupsToTheNextRun)
{
    TTempDir dir;
    const auto qx = WriteJob(dir, TImageBuilder().UniformFont(1, "Base", 1, 0, 1).Build(), CountingWords(256));
    TEditorState state;
    ImportQxFile(state, qx);
    WriteFile(dir / "job_t.fnt", {1, 2, 3, 4});
    WriteFile(dir / "job_t.qx", {5, 6, 7, 8});
    TWatchedFileSystem fs;
    fs.OnCheck = [&] { return std::filesystem::file_size(dir / "job_t.qx") == QxImageSize ? SIGTERM : 0; };
    const TGenerateResult result = Generate(state, ProjectOutput(state), {}, fs, false);
    ASSERT_EQ(result.Notes.size(), 1u);
    EXPECT_NE(result.Notes[0].find("left for the next run"), std::string::npos) << result.Notes[0];
    EXPECT_EQ(std::filesystem::file_size(dir / "job_t.qx"), QxImageSize) << "the new pair is in place";
    const auto backups = [&] {
        int n = 0;
        for (const std::string& f : dir.Files())
            n += ParseRunFileName(f) && ParseRunFileName(f)->Role == TRunFileRole::Old;
        return n;
    };
    EXPECT_EQ(backups(), 2);
    Generate(state, ProjectOutput(state), {}, RealFileSystem(), false);
    EXPECT_EQ(backups(), 0) << "the next run removes them";
    EXPECT_FALSE(HasTemporaries(dir));
}

TEST(Stop, ACancelRequestStopsTheRunAsASignalDoes)
{
    TTempDir dir;
    const auto qx = WriteJob(dir, TImageBuilder().UniformFont(1, "Base", 1, 0, 1).Build(), CountingWords(256));
    TEditorState state;
    ImportQxFile(state, qx);
    TStopRequest stop;
    TOutputOptions options;
    options.Stop = &stop;
    int calls = 0;
    const TProgress progress = [&](int step) {
        if (++calls == 100)
            stop.Request();
        EXPECT_LT(step, 100 + 64) << "the run went on after the request";
    };
    try {
        Generate(state, ProjectOutput(state), progress, RealFileSystem(), false, options);
        ADD_FAILURE() << "the run was not cancelled";
    } catch (const QxError& e) {
        EXPECT_STREQ(e.what(), "Cancelled");
        EXPECT_EQ(e.Code(), std::errc::operation_canceled);
    }
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.lock"}));
}

// The read of the big fonts' glyphs for the bits the conversion drops, on a thread of its own as the window
// runs it: a request from another thread stops it before its next buffer of words, and what a read found
// is the other thread's once the read has ended.
TEST(Stop, ALostBitReadOnAnotherThreadStopsOnARequest)
{
    struct TRead {
        TPerFont<TFontLostRows> Found{};
        std::string Fault;
    };
    // A big font of 2^26 one-word rows in a sparse file: the read takes far longer than the request.
    {
        TTempDir dir;
        const TEditorState state = ImportHugeJob(dir, HugeShapes()[1]);
        TStopRequest stop;
        std::promise<void> reading;
        TRead read;
        std::thread reader([&] {
            try {
                const auto input = RealFileSystem().OpenRead(state.FntFileName);
                TFntReader in(*input, 1024);
                bool first = true;
                in.SetStopCheck([&] {
                    if (std::exchange(first, false))
                        reading.set_value();
                    if (stop.Requested())
                        throw QxError("Cancelled", input->Name(), std::make_error_code(std::errc::operation_canceled));
                });
                read.Found = ReadLostRows(state, in);
            } catch (const QxError& e) {
                read.Fault = e.what();
            }
        });
        AwaitOrEnd(reading.get_future(), "the read to start");
        stop.Request();
        reader.join();
        EXPECT_EQ(read.Fault, "Cancelled");
    }
    // Unasked, a read goes to its end, and its counts are those of a read on this thread.
    {
        TTempDir dir;
        TImageBuilder b;
        b.AllEntries(1, 0).UniformFont(1, "Big", 12, 0, 3);
        std::vector<std::uint32_t> words = CountingWords(256 * 36, 0xFFF00000u);
        const auto qx = WriteJob(dir, b.Build(), words);
        TEditorState state;
        ImportQxFile(state, qx);
        ASSERT_TRUE(state.BigFont[1]);
        TStopRequest stop;
        TRead read;
        std::thread reader([&] {
            const auto input = RealFileSystem().OpenRead(state.FntFileName);
            TFntReader in(*input, 1024);
            in.SetStopCheck([&] {
                if (stop.Requested())
                    throw QxError("Cancelled", input->Name(), std::make_error_code(std::errc::operation_canceled));
            });
            read.Found = ReadLostRows(state, in);
        });
        reader.join();
        const auto input = RealFileSystem().OpenRead(state.FntFileName);
        TFntReader in(*input);
        const TPerFont<TFontLostRows> here = ReadLostRows(state, in);
        EXPECT_EQ(read.Found, here);
        EXPECT_GT(here[1].At('A'), 0) << "the rows of 12 words lose their last word's top bits";
    }
}

// While another run holds the lock, the wait ends on a request: nothing is written.
TEST(Stop, TheWaitForAnotherRunsLockEndsOnARequest)
{
    TTempDir dir;
    const auto qx = WriteJob(dir, TImageBuilder().UniformFont(1, "Base", 1, 0, 1).Build(), CountingWords(256));
    TEditorState state;
    ImportQxFile(state, qx);
    const auto held = RealFileSystem().Lock(dir / "job_t.lock", false, {});
    TStopRequest stop;
    TOutputOptions options;
    options.Stop = &stop;
    int waits = 0;
    options.OnWaiting = [&] {
        ++waits;
        stop.Request();
    };
    try {
        Generate(state, ProjectOutput(state), {}, RealFileSystem(), false, options);
        ADD_FAILURE() << "the run did not stop waiting";
    } catch (const QxError& e) {
        EXPECT_STREQ(e.what(), "Cancelled");
    }
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.lock"}));
}

// Without a request, the run waits its turn and goes on once the lock is free.
TEST(Stop, TheWaitEndsWhenTheLockIsFree)
{
    TTempDir dir;
    const auto qx = WriteJob(dir, TImageBuilder().UniformFont(1, "Base", 1, 0, 1).Build(), CountingWords(256));
    TEditorState state;
    ImportQxFile(state, qx);
    auto held = RealFileSystem().Lock(dir / "job_t.lock", false, {});
    TOutputOptions options;
    int waits = 0;
    std::thread release;
    options.OnWaiting = [&] {
        ++waits;
        release = std::thread([&] { held.reset(); });
    };
    Generate(state, ProjectOutput(state), {}, RealFileSystem(), false, options);
    release.join();
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "job_t.qx"));
}

} // namespace
} // namespace qx::test
