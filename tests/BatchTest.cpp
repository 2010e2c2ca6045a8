// Several jobs in parallel (-j) when the system refuses a thread: a fault like any other, said once, the
// jobs not started named, the ones running finished, nothing half-written left.
#include "Commands.h"
#include "Streams.h"
#include "generate/OutputFiles.h"
#include "sample/SampleJob.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <future>
#include <system_error>

namespace qx {
namespace {

TEST(Batch, AThreadRefusedIsAFaultThatNamesTheJobsNotStarted)
{
    struct TCase {
        const char* What;
        int Allowed; // threads started before the system refuses one
        bool Quiet;  // else a line a job
    };
    for (const TCase c : {TCase{"the first thread refused", 0, true}, TCase{"the second thread refused", 1, true},
                          TCase{"the first thread refused, a line a job", 0, false},
                          TCase{"the second thread refused, a line a job", 1, false}}) {
        SCOPED_TRACE(c.What);
        test::TTempDir dir;
        TJobArgs args;
        for (const char* sub : {"a", "b", "c", "d"})
            args.Files.push_back(PathText(WriteSampleJob(dir / sub, 64 * 1024)));
        args.Parallel = 4;
        args.Quiet = c.Quiet; // quiet, the jobs that run say nothing; what the refusal says is on this thread
        args.NoSync = true;
        // The threads started take no job until the refusal: on a loaded machine a thread started first
        // could otherwise run every job before the next is refused, and none would be left to name.
        int calls = 0;
        std::promise<void> refusing;
        const std::shared_future<void> refused = refusing.get_future().share();
        const TStartThread refuse = [&](std::function<void()> work) {
            if (calls++ == c.Allowed) {
                refusing.set_value();
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            return std::thread([refused, work = std::move(work)] {
                test::AwaitOrEnd(refused, "the refusal of a thread");
                work();
            });
        };
        TCapturedOutput said;
        TOutcome outcome = TOutcome::Done;
        {
            const TCaptureOutput capture(said);
            outcome = RunGenerate(args, refuse);
        }
        EXPECT_EQ(outcome, TOutcome::Fault);
        EXPECT_EQ(said.Err.find("cannot start a thread for -j (resource temporarily unavailable)"), 8u) << said.Err;
        // Said once, wrapped as every message is.
        std::size_t lines = 0;
        for (std::size_t from = 0; from < said.Err.size(); ++lines) {
            const std::size_t end = said.Err.find('\n', from);
            ASSERT_NE(end, std::string::npos) << said.Err;
            const std::string line = said.Err.substr(from, end - from);
            EXPECT_TRUE(line.size() <= 80 || line.find(' ', 2) == std::string::npos) << line;
            EXPECT_TRUE(lines == 0 || line.rfind("  ", 0) == 0) << "one message: " << said.Err;
            from = end + 1;
        }
        EXPECT_GT(lines, 1u) << "the names are long: " << said.Err;
        int written = 0, named = 0;
        for (const std::string& file : args.Files) {
            const std::filesystem::path folder = std::filesystem::path(file).parent_path();
            const bool wrote = std::filesystem::exists(folder / "demo_t.qx");
            std::string joined = said.Err;
            for (std::size_t at; (at = joined.find("\n  ")) != std::string::npos;)
                joined.replace(at, 3, " ");
            const bool notStarted = joined.find(file) != std::string::npos;
            EXPECT_NE(wrote, notStarted) << file << ": every job either ran to its end or is named as not started";
            if (!c.Quiet) { // its line says it never started, and why
                EXPECT_EQ(said.Out.find(file + ": not started: cannot start a thread for -j (resource temporarily "
                                               "unavailable)\n") != std::string::npos,
                          notStarted)
                    << said.Out;
            }
            written += wrote;
            named += notStarted;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                EXPECT_FALSE(ParseRunFileName(entry.path().filename().string())) << "left " << entry.path();
        }
        EXPECT_EQ(written + named, 4);
        if (c.Allowed == 0) {
            EXPECT_EQ(named, 4) << "no thread, no job";
        }
        EXPECT_GE(named, 1);
        EXPECT_EQ(said.Out.find("failed"), std::string::npos) << "a job not started did not fail: " << said.Out;
        if (c.Quiet) {
            EXPECT_EQ(said.Out, "");
        }
    }
}

} // namespace
} // namespace qx
