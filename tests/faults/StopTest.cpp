// A run stops where it is asked to: by a signal or a Cancel, within a bounded amount of work anywhere in
// the pass, inside one huge glyph or bitmap too, and while it waits for another run's lock. What it had
// begun to write goes; the earlier outputs stay.
#include "WatchedFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/FontData.h"
#include "generate/Generate.h"
#include "generate/OutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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
