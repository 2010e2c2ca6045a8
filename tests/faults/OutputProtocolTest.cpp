// How Generate puts its outputs in place: the order of flushes and renames, a run stopped dead after
// each change it makes to the disk (and the next run cleaning up), a failure whose undo is itself cut
// short, signals, the job's lock, and the mode and owner of replaced outputs.
#include "FaultFileSystem.h"
#include "support/Fixtures.h"
#include "support/PassThroughFileSystem.h"

#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Check.h"
#include "generate/Generate.h"
#include "generate/OutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(__unix__)
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace qx::test {
namespace {

using TBytes = std::vector<std::uint8_t>;

struct TPair {
    std::optional<TBytes> Fnt, Qx; // none: the name is missing
    bool operator==(const TPair&) const = default;
};

void ExpectNeverMixed(const TPair& now, const std::optional<TPair>& earlier, const TPair& next);

// A job directory; runs with option set 0 or 1 (font 2 keeps its default groups, or everything).
class TJob {
public:
    TJob() { qx_ = WriteJob(dir_, ProtocolJobImage(), ProtocolJobWords()); }

    const TTempDir& Dir() const { return dir_; }

    TEditorState State(int options) const
    {
        TEditorState state;
        ImportQxFile(state, qx_);
        if (options == 1)
            state.Choice[2].Groups = TFontOptions{true, true, true, true};
        return state;
    }

    // Without flushing by default: the tests look at names and bytes, which a flush does not change.
    TPair Run(int options, TFileSystem& fs = RealFileSystem(), TOutputOptions outputs = {false, true, {}}) const
    {
        TEditorState state = State(options);
        Generate(state, ProjectOutput(state), {}, fs, false, outputs);
        return Pair();
    }

    TPair Pair() const
    {
        TPair p;
        if (std::filesystem::exists(dir_ / "job_t.fnt"))
            p.Fnt = ReadFile(dir_ / "job_t.fnt");
        if (std::filesystem::exists(dir_ / "job_t.qx"))
            p.Qx = ReadFile(dir_ / "job_t.qx");
        return p;
    }

    void Put(const TPair& p) const
    {
        for (const auto& [name, bytes] : {std::pair{"job_t.fnt", p.Fnt}, std::pair{"job_t.qx", p.Qx}}) {
            std::filesystem::remove(dir_ / name);
            if (bytes)
                WriteFile(dir_ / name, *bytes);
        }
    }

    // Nothing but the job, its pair and its lock.
    void ExpectClean() const
    {
        EXPECT_EQ(dir_.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));
    }

    // What the next run does first: finish or undo an interrupted swap and remove every leftover.
    // The pair it leaves is never mixed either.
    void ExpectRecovered(const std::optional<TPair>& earlier, const TPair& next) const
    {
        RecoverOutputs(RealFileSystem(), dir_ / "job_t.fnt", dir_ / "job_t.qx", false);
        const TPair now = Pair();
        ExpectNeverMixed(now, earlier, next);
        std::vector<std::string> expected = {"job.fnt", "job.qx"};
        if (now.Fnt)
            expected.push_back("job_t.fnt");
        if (std::filesystem::exists(dir_ / "job_t.lock"))
            expected.push_back("job_t.lock");
        if (now.Qx)
            expected.push_back("job_t.qx");
        EXPECT_EQ(dir_.Files(), expected);
    }

private:
    TTempDir dir_;
    std::filesystem::path qx_;
};

// The pairs two undisturbed runs write, with option sets 0 and 1.
const std::vector<TPair>& Reference()
{
    static const std::vector<TPair> pairs = [] {
        TJob job;
        return std::vector<TPair>{job.Run(0), job.Run(1)};
    }();
    return pairs;
}

// The two names hold one run's pair, or one of them is missing; never files of two runs, never a
// partial file. Both missing only where there was no earlier pair.
void ExpectNeverMixed(const TPair& now, const std::optional<TPair>& earlier, const TPair& next)
{
    const auto known = [&](const std::optional<TBytes>& file, auto member) {
        return !file || (earlier && (*earlier).*member == file) || next.*member == file;
    };
    EXPECT_TRUE(known(now.Fnt, &TPair::Fnt)) << "job_t.fnt is of neither run";
    EXPECT_TRUE(known(now.Qx, &TPair::Qx)) << "job_t.qx is of neither run";
    if (now.Fnt && now.Qx) {
        EXPECT_TRUE((earlier && now == *earlier) || now == next) << "the pair is mixed";
    }
    if (earlier) {
        EXPECT_TRUE(now.Fnt || now.Qx) << "both outputs are missing";
    }
}

// A run's own files have hidden names with a random run identity: ".qx-<key of job_t.fnt>-<run>.new" reads
// "job_t.fnt.new". Every run file of one log carries the same run identity.
std::vector<std::string> Normalised(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    std::set<std::string> runs;
    for (const auto& line : log) {
        std::istringstream words(line);
        std::string word, normal;
        while (words >> word) {
            if (const auto run = ParseRunFileName(word)) {
                runs.insert(run->Run);
                for (const char* target : {"job_t.fnt", "job_t.qx"})
                    if (run->Key == OutputKey(target))
                        word = std::string(target) + (run->Role == TRunFileRole::New ? ".new" : ".old");
            }
            normal += (normal.empty() ? "" : " ") + word;
        }
        out.push_back(normal);
    }
    EXPECT_LE(runs.size(), 1u) << "the files of one run carry more than one run identity";
    return out;
}

TEST(OutputProtocol, FlushesAndRenamesInOrder)
{
    struct TCase {
        bool Earlier, Sync;
        std::vector<std::string> Log;
    };
    const std::vector<TCase> cases = {
        {true,
         true,
         {"create job_t.fnt.new", "create job_t.qx.new", "sync job_t.fnt.new", "sync job_t.qx.new",
          "link job_t.fnt job_t.fnt.old", "create job_t.qx.old", "rename job_t.qx job_t.qx.old", "syncdir",
          "rename job_t.fnt.new job_t.fnt", "syncdir", "rename job_t.qx.new job_t.qx", "syncdir",
          "remove job_t.fnt.old", "remove job_t.qx.old"}},
        {false,
         true,
         {"create job_t.fnt.new", "create job_t.qx.new", "sync job_t.fnt.new", "sync job_t.qx.new", "syncdir",
          "rename job_t.fnt.new job_t.fnt", "syncdir", "rename job_t.qx.new job_t.qx", "syncdir"}},
        {true,
         false,
         {"create job_t.fnt.new", "create job_t.qx.new", "link job_t.fnt job_t.fnt.old", "create job_t.qx.old",
          "rename job_t.qx job_t.qx.old", "rename job_t.fnt.new job_t.fnt", "rename job_t.qx.new job_t.qx",
          "remove job_t.fnt.old", "remove job_t.qx.old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Earlier ? "earlier pair" : "no earlier pair") + (c.Sync ? "" : ", --no-sync"));
        TJob job;
        if (c.Earlier)
            job.Run(0);
        TFaultFileSystem fs;
        EXPECT_EQ(job.Run(1, fs, TOutputOptions{c.Sync, true, {}}), Reference()[1]);
        EXPECT_EQ(Normalised(fs.Log()), c.Log);
        job.ExpectClean();
    }
}

// A run stopped dead (as by SIGKILL or a power cut with everything flushed so far) after each change it
// makes in turn: the pair on disk is never mixed, and the next run finishes cleanly, leaving nothing else.
TEST(OutputProtocol, RunStoppedDeadAfterEachChange)
{
    for (const int earlier : {-1, 0, 1}) {
        std::optional<TPair> before;
        int changes = 0;
        {
            TJob job;
            if (earlier >= 0)
                before = job.Run(earlier);
            TFaultFileSystem counting;
            job.Run(1, counting, TOutputOptions{});
            changes = counting.Changes();
        }
        ASSERT_GT(changes, 8);
        for (int k = 1; k < changes; ++k) {
            SCOPED_TRACE("stopped after change " + std::to_string(k) + " of " + std::to_string(changes) +
                         ", earlier pair " + std::to_string(earlier));
            TJob job;
            if (before)
                job.Put(*before);
            TFaultFileSystem fs;
            fs.StopDeadAfter(k);
            try {
                job.Run(1, fs, TOutputOptions{});
            } catch (const QxError&) {
                // Stopped before the last step that can fail; after it only removals are left.
            }
            ASSERT_TRUE(fs.Stopped());
            ExpectNeverMixed(job.Pair(), before, Reference()[1]);
            job.ExpectRecovered(before, Reference()[1]);

            EXPECT_EQ(job.Run(0), Reference()[0]);
            job.ExpectClean();
        }
    }
}

// A failure in the swap is undone step by step; a kill during the undo still leaves a pair that is never
// mixed, and the next run finishes cleanly.
TEST(OutputProtocol, UndoStoppedDeadAfterEachChange)
{
    TJob counted;
    const TPair before = counted.Run(0);
    TFaultFileSystem counting;
    counted.Run(1, counting);
    const int operations = counting.Operations();
    for (int failAt = 1; failAt <= operations; ++failAt) {
        for (int stopAfter = 1;; ++stopAfter) {
            SCOPED_TRACE("operation " + std::to_string(failAt) + " fails, stopped after change " +
                         std::to_string(stopAfter));
            TJob job;
            job.Put(before);
            TFaultFileSystem fs;
            fs.FailOperation(failAt);
            fs.StopDeadAfter(stopAfter);
            EXPECT_THROW(job.Run(1, fs), QxError);
            const bool stopped = fs.Stopped();
            ExpectNeverMixed(job.Pair(), before, Reference()[1]);
            if (!stopped) {
                EXPECT_EQ(job.Pair(), before); // the undo ran to its end
            }
            job.ExpectRecovered(before, Reference()[1]);
            EXPECT_EQ(job.Run(0), Reference()[0]);
            job.ExpectClean();
            if (!stopped || HasFailure())
                break;
        }
        if (HasFailure())
            break;
    }
}

// Where the file system exchanges two names in one step, the new font data takes the output's name that
// way (never by a rename over the earlier file), and the name it came by, which then holds the earlier
// font data beside its backup name, goes. Stopped dead after each change, with or without one operation
// failing before (and the undo then stopped dead in turn), the pair is never mixed and the next run
// finishes cleanly; undisturbed, a failure gives the earlier pair back.
TEST(OutputProtocol, ExchangingNamesKeepsEveryGuarantee)
{
    {
        TTempDir probe;
        WriteFile(probe / "a", TBytes{1});
        WriteFile(probe / "b", TBytes{2});
        if (!RealFileSystem().Exchange(probe / "a", probe / "b"))
            GTEST_SKIP()
                << "this platform's file system does not exchange names: runs rename, as the other tests check";
    }
    TJob ordered;
    const TPair before = ordered.Run(0);
    TFaultFileSystem logged;
    logged.AllowExchange();
    EXPECT_EQ(ordered.Run(1, logged, TOutputOptions{true, true, {}}), Reference()[1]);
    EXPECT_EQ(Normalised(logged.Log()),
              (std::vector<std::string>{"create job_t.fnt.new", "create job_t.qx.new", "sync job_t.fnt.new",
                                        "sync job_t.qx.new", "link job_t.fnt job_t.fnt.old", "create job_t.qx.old",
                                        "rename job_t.qx job_t.qx.old", "syncdir", "exchange job_t.fnt.new job_t.fnt",
                                        "remove job_t.fnt.new", "syncdir", "rename job_t.qx.new job_t.qx", "syncdir",
                                        "remove job_t.fnt.old", "remove job_t.qx.old"}));
    ordered.ExpectClean();

    TJob counted;
    counted.Put(before);
    TFaultFileSystem counting;
    counting.AllowExchange();
    counted.Run(1, counting);
    const int operations = counting.Operations();
    for (int failAt = 0; failAt <= operations && !HasFailure(); ++failAt) {
        for (int stopAfter = 1; !HasFailure(); ++stopAfter) {
            SCOPED_TRACE("operation " + std::to_string(failAt) + " fails, stopped after change " +
                         std::to_string(stopAfter));
            TJob job;
            job.Put(before);
            TFaultFileSystem fs;
            fs.AllowExchange();
            fs.FailOperation(failAt);
            fs.StopDeadAfter(stopAfter);
            bool failed = false;
            try {
                job.Run(1, fs);
            } catch (const QxError&) {
                failed = true;
            }
            const bool stopped = fs.Stopped();
            ExpectNeverMixed(job.Pair(), before, Reference()[1]);
            if (!stopped) {
                EXPECT_EQ(job.Pair(), failed ? before : Reference()[1]);
            }
            job.ExpectRecovered(before, Reference()[1]);
            EXPECT_EQ(job.Run(0), Reference()[0]);
            job.ExpectClean();
            if (!stopped)
                break;
        }
    }
}

// A run removes only files it can prove a run made: its own hidden name form, a regular file, this
// user's. Names that only look like it (a person's timestamped copy, the form earlier versions used, a
// run's name with a letter changed, a folder, a link) are left alone and named in a note; so is the
// files' mere presence never a reason to fail.
TEST(OutputProtocol, OnlyTheJobsOwnLeftoversAreRemoved)
{
    TJob job;
    const std::string fntKey = OutputKey("job_t.fnt");
    const std::string qxKey = OutputKey("job_t.qx");
    const std::string run = "0123456789abcdef";
    struct TCase {
        std::string Name;
        bool Noted; // named in a note (it looks like one of this job's)
    };
    const std::vector<TCase> strangers = {
        {"job_t.fnt.old-202412151230", true},
        {"job_t.fnt.tmp-0123456789ab", true},
        {"job_t.qx.old-000000000000", true},
        {".qx-" + fntKey + "-" + run + ".bak", true},
        {".qx-" + fntKey + "-0123456789ABCDEF.new", true},
        {".qx-" + qxKey + "-" + run + ".new.keep", true},
        {".qx-" + OutputKey("other_t.qx") + "-" + run + ".new", false},
        {"job_t.fnt.new-0123456789ab", false},
        {"other_t.qx.tmp-0123456789ab", false},
    };
    for (const auto& c : strangers)
        WriteFile(job.Dir() / c.Name, TBytes{7});
    const std::string folder = ".qx-" + qxKey + "-" + run + ".old";
    const std::string link = ".qx-" + fntKey + "-" + run + ".old";
    std::filesystem::create_directory(job.Dir() / folder);
    std::filesystem::create_symlink(job.Dir() / "job.qx", job.Dir() / link);
    // A killed run's files: removed.
    const std::string killed = "fedcba9876543210";
    WriteFile(job.Dir() / (".qx-" + fntKey + "-" + killed + ".new"), TBytes{1});
    WriteFile(job.Dir() / (".qx-" + qxKey + "-" + killed + ".new"), TBytes{2});

    TEditorState state = job.State(0);
    const TGenerateResult result =
        Generate(state, ProjectOutput(state), {}, RealFileSystem(), false, TOutputOptions{false, true, {}});
    EXPECT_EQ(job.Pair(), Reference()[0]);
    const auto noted = [&](const std::string& name) {
        return std::count_if(result.Notes.begin(), result.Notes.end(), [&](const std::string& note) {
            return note.rfind((job.Dir() / name).string() + ": left alone (", 0) == 0;
        });
    };
    for (const auto& c : strangers) {
        EXPECT_EQ(ReadFile(job.Dir() / c.Name), TBytes{7}) << c.Name;
        EXPECT_EQ(noted(c.Name), c.Noted ? 1 : 0) << c.Name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(job.Dir() / folder));
    EXPECT_TRUE(std::filesystem::is_symlink(job.Dir() / link));
    EXPECT_EQ(noted(folder), 1);
    EXPECT_EQ(noted(link), 1);
    EXPECT_FALSE(std::filesystem::exists(job.Dir() / (".qx-" + fntKey + "-" + killed + ".new")));
    EXPECT_FALSE(std::filesystem::exists(job.Dir() / (".qx-" + qxKey + "-" + killed + ".new")));
    EXPECT_EQ(result.Notes.size(), 8u);
}

// Recovery puts back or completes only a pair whose two halves carry one run's identity. Stale files of
// other runs beside them (left, say, where a crash kept only some of a folder's changes) never pair up
// with them; where two runs could each be the one to undo, nothing is guessed.
TEST(OutputProtocol, RecoveryPairsOnlyFilesOfOneRun)
{
    const std::string fntKey = OutputKey("job_t.fnt");
    const std::string qxKey = OutputKey("job_t.qx");
    const auto name = [](const std::string& key, const std::string& run, const char* role) {
        return ".qx-" + key + "-" + run + role;
    };
    const std::string a = "aaaaaaaaaaaaaaaa";
    const std::string b = "bbbbbbbbbbbbbbbb";
    const TPair& earlier = Reference()[0];
    const TPair& next = Reference()[1];
    const TBytes stale{9, 9, 9};

    // Run b stopped with the QX name missing and both backups aside, its new font data in place; a stale
    // font data backup of run a is listed beside it.
    {
        TJob job;
        job.Put(TPair{next.Fnt, std::nullopt});
        WriteFile(job.Dir() / name(fntKey, a, ".old"), stale);
        WriteFile(job.Dir() / name(fntKey, b, ".old"), *earlier.Fnt);
        WriteFile(job.Dir() / name(qxKey, b, ".old"), *earlier.Qx);
        const auto notes = RecoverOutputs(RealFileSystem(), job.Dir() / "job_t.fnt", job.Dir() / "job_t.qx", false);
        EXPECT_EQ(job.Pair(), earlier);
        EXPECT_TRUE(notes.empty());
        job.ExpectRecovered(earlier, next);
    }
    // Run b's QX is ready beside its font data in place: the swap is finished, whatever run a left.
    {
        TJob job;
        job.Put(TPair{next.Fnt, std::nullopt});
        WriteFile(job.Dir() / name(qxKey, a, ".new"), stale);
        WriteFile(job.Dir() / name(fntKey, a, ".new"), stale);
        WriteFile(job.Dir() / name(qxKey, b, ".new"), *next.Qx);
        WriteFile(job.Dir() / name(qxKey, b, ".old"), *earlier.Qx);
        RecoverOutputs(RealFileSystem(), job.Dir() / "job_t.fnt", job.Dir() / "job_t.qx", false);
        EXPECT_EQ(job.Pair(), next);
        job.ExpectRecovered(earlier, next);
    }
    // Two runs each left a QX backup: which is the earlier pair's cannot be told. Nothing is moved, a note
    // says why, and the files stay for a person to look at.
    {
        TJob job;
        job.Put(TPair{next.Fnt, std::nullopt});
        WriteFile(job.Dir() / name(qxKey, a, ".old"), stale);
        WriteFile(job.Dir() / name(qxKey, b, ".old"), *earlier.Qx);
        const auto notes = RecoverOutputs(RealFileSystem(), job.Dir() / "job_t.fnt", job.Dir() / "job_t.qx", false);
        EXPECT_EQ(job.Pair(), (TPair{next.Fnt, std::nullopt}));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("cannot be told"), std::string::npos) << notes[0];
        EXPECT_TRUE(std::filesystem::exists(job.Dir() / name(qxKey, a, ".old")));
        EXPECT_TRUE(std::filesystem::exists(job.Dir() / name(qxKey, b, ".old")));
    }
}

#if defined(__unix__)

// The window's case: a process with a handler of its own. The signal stops the run at the next safe
// point, the temporaries go, the earlier pair stays, and the process's handler gets the signal after.
std::atomic<int> HandledSignals{0};
extern "C" void CountSignal(int) { ++HandledSignals; }

TEST(OutputProtocol, SignalStopsTheRunAndIsRaisedAgain)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        TJob job;
        const TPair before = job.Run(0);
        const auto saved = std::signal(signal, CountSignal);
        HandledSignals = 0;
        TEditorState state = job.State(1);
        int raisedAt = -1;
        try {
            Generate(state, ProjectOutput(state), [&](int step) {
                if (step == 1000) {
                    raisedAt = step;
                    std::raise(signal);
                    EXPECT_EQ(HandledSignals, 0); // held back while the run cleans up
                }
            });
            ADD_FAILURE() << "Generate was not interrupted";
        } catch (const QxError& e) {
            EXPECT_STREQ(e.what(), "Interrupted");
        }
        std::signal(signal, saved);
        EXPECT_EQ(raisedAt, 1000);
        EXPECT_EQ(HandledSignals, 1);
        EXPECT_EQ(job.Pair(), before);
        job.ExpectClean();
    }
}

// Jobs run in parallel: one signal stops every run going on, and is raised once, when the last has cleaned up.
TEST(OutputProtocol, ASignalStopsEveryRunGoingOnAndIsRaisedAfterTheLast)
{
    TJob first;
    TJob second;
    const TPair firstBefore = first.Run(0);
    const TPair secondBefore = second.Run(0);
    const auto saved = std::signal(SIGTERM, CountSignal);
    HandledSignals = 0;
    auto interrupted = [](TJob& job, const std::function<void(int)>& onStep) {
        TEditorState state = job.State(1);
        try {
            Generate(state, ProjectOutput(state), onStep);
        } catch (const QxError& e) {
            return std::string(e.what()) == "Interrupted";
        }
        return false;
    };
    std::promise<void> secondRunning;
    std::promise<void> firstEnded;
    std::shared_future<void> firstEndedSeen = firstEnded.get_future().share();
    auto other = std::async(std::launch::async, [&] {
        return interrupted(second, [&](int step) {
            if (step == 500) {
                secondRunning.set_value();
                AwaitOrEnd(firstEndedSeen, "the first run to end");
            }
        });
    });
    AwaitOrEnd(secondRunning.get_future(), "the second run to reach its step 500");
    EXPECT_TRUE(interrupted(first, [&](int step) {
        if (step == 1000)
            std::raise(SIGTERM);
    }));
    EXPECT_EQ(HandledSignals, 0) << "held back while the other run goes on";
    firstEnded.set_value();
    AwaitOrEnd(other, "the second run to stop");
    EXPECT_TRUE(other.get()) << "the other run stopped too";
    EXPECT_EQ(HandledSignals, 1);
    std::signal(SIGTERM, saved);
    EXPECT_EQ(first.Pair(), firstBefore);
    EXPECT_EQ(second.Pair(), secondBefore);
    first.ExpectClean();
    second.ExpectClean();
}

TEST(OutputProtocol, RunsOnAJobTakeTurns)
{
    TJob job;
    TJob other;
    const auto lock = RealFileSystem().Lock(job.Dir() / "job_t.lock", false, {});

    // Without waiting: refused at once, nothing written. Another job does not wait at all.
    try {
        job.Run(0, RealFileSystem(), TOutputOptions{true, false, {}});
        ADD_FAILURE() << "the lock was not held";
    } catch (const QxLockBusy& e) {
        EXPECT_EQ(e.File(), job.Dir() / "job_t.lock");
    }
    EXPECT_EQ(job.Dir().Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.lock"}));
    EXPECT_EQ(other.Run(1, RealFileSystem(), TOutputOptions{true, false, {}}), Reference()[1]);

    // Waiting: says so once, and goes on when the lock is let go.
    std::promise<void> waiting;
    int calls = 0;
    auto run = std::async(std::launch::async, [&] {
        return job.Run(1, RealFileSystem(), TOutputOptions{true, true, [&] {
                                                               ++calls;
                                                               waiting.set_value();
                                                           }});
    });
    AwaitOrEnd(waiting.get_future(), "the run to say that it waits");
    EXPECT_EQ(job.Pair(), TPair{});
    const_cast<std::unique_ptr<TFileLock>&>(lock).reset();
    AwaitOrEnd(run, "the run to end once the lock was let go");
    EXPECT_EQ(run.get(), Reference()[1]);
    EXPECT_EQ(calls, 1);
}

TEST(OutputProtocol, ReplacedOutputsKeepModeAndOwner)
{
    const bool root = ::geteuid() == 0;
    TJob job;
    job.Run(0);
    ::chmod((job.Dir() / "job_t.fnt").c_str(), 0600);
    ::chmod((job.Dir() / "job_t.qx").c_str(), 0640);
    if (root) {
        ASSERT_EQ(::chown((job.Dir() / "job_t.fnt").c_str(), 4321, 4322), 0);
        ASSERT_EQ(::chown((job.Dir() / "job_t.qx").c_str(), 4323, 4324), 0);
    }
    job.Run(1);
    struct stat f {
    }, q{};
    ASSERT_EQ(::stat((job.Dir() / "job_t.fnt").c_str(), &f), 0);
    ASSERT_EQ(::stat((job.Dir() / "job_t.qx").c_str(), &q), 0);
    EXPECT_EQ(f.st_mode & 07777, 0600u);
    EXPECT_EQ(q.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(f.st_uid, 4321u);
        EXPECT_EQ(f.st_gid, 4322u);
        EXPECT_EQ(q.st_uid, 4323u);
        EXPECT_EQ(q.st_gid, 4324u);
    }

    // New outputs get the usual default.
    TJob fresh;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    fresh.Run(0);
    ASSERT_EQ(::stat((fresh.Dir() / "job_t.qx").c_str(), &q), 0);
    EXPECT_EQ(q.st_mode & 07777, 0666u & ~mask);
}

// ---- shared folders ----

// The two members of a project group: A owns the folder, B is another member. Running as root, the test
// switches to them (user ids that need no account); otherwise A is the user running and rows with B are
// skipped.
constexpr uid_t UserA = 4301;
constexpr uid_t UserB = 4302;
constexpr gid_t ProjectGroup = 4300;

enum class TWho { A, B };

bool AsRoot() { return ::geteuid() == 0; }
uid_t Uid(TWho who) { return !AsRoot() ? ::geteuid() : who == TWho::A ? UserA : UserB; }

struct TChildRun {
    int Status = -1;  // 0 done, 1 failed with a QxError, 2 anything else, 3 could not become the user
    std::string Text; // the error, or the notes one a line
};

// Runs `body` in a child process as `who`, with the umask 077 that keeps everything private by default.
TChildRun RunAs(TWho who, const std::function<std::vector<std::string>()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::umask(077);
        if (AsRoot()) {
            const gid_t groups[] = {ProjectGroup};
            const uid_t uid = Uid(who);
            if (::setgroups(1, groups) != 0 || ::setresgid(ProjectGroup, ProjectGroup, ProjectGroup) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(3);
        }
        int status = 0;
        std::string text;
        try {
            for (const auto& line : body())
                text += line + "\n";
        } catch (const QxError& e) {
            text = e.Describe();
            status = 1;
        } catch (...) {
            status = 2;
        }
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(status);
    }
    ::close(fds[1]);
    TChildRun run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        run.Text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.Status = WEXITSTATUS(status);
    return run;
}

// Output protocol in the folders people share, with one fault injected at a time. Whatever the folder
// and whoever runs: a run that fails changes nothing (the earlier pair is back, name for name and owner
// for owner, nothing else is left), a run that succeeds leaves the new pair and nothing else, files of
// another user or a person's look-alikes are never touched and never block, and the lock file made under
// umask 077 still serves every member who may write the folder.
TEST(OutputProtocol, SharedFoldersTable)
{
    enum class TFault { None, RenameQx, RenameFnt, RemoveBackups, CreateQx };
    enum class TOutcome { Replaced, Unchanged };
    struct TRow {
        std::string Folder;
        mode_t Mode;
        TWho EarlierBy; // made the earlier pair and the lock file
        TWho Runner;
        TFault Fault;
        std::optional<TWho> PlantedBy; // look-alikes put beside the outputs first
        TOutcome Expect;
    };
    const std::vector<TRow> rows = {
        {"own 0755", 0755, TWho::A, TWho::A, TFault::None, std::nullopt, TOutcome::Replaced},
        {"own 0755", 0755, TWho::A, TWho::A, TFault::RenameQx, std::nullopt, TOutcome::Unchanged},
        {"own 0755", 0755, TWho::A, TWho::A, TFault::RemoveBackups, std::nullopt, TOutcome::Replaced},
        {"own 0755", 0755, TWho::A, TWho::A, TFault::None, TWho::A, TOutcome::Replaced},
        {"setgid 2775", 02775, TWho::A, TWho::B, TFault::None, std::nullopt, TOutcome::Replaced},
        {"setgid 2775", 02775, TWho::A, TWho::B, TFault::RenameQx, std::nullopt, TOutcome::Unchanged},
        {"setgid 2775", 02775, TWho::A, TWho::B, TFault::RenameFnt, std::nullopt, TOutcome::Unchanged},
        {"setgid 2775", 02775, TWho::A, TWho::B, TFault::RemoveBackups, std::nullopt, TOutcome::Replaced},
        {"setgid 2775", 02775, TWho::A, TWho::B, TFault::CreateQx, std::nullopt, TOutcome::Unchanged},
        {"setgid 2775", 02775, TWho::A, TWho::A, TFault::None, TWho::B, TOutcome::Replaced},
        {"sticky 1777", 01777, TWho::A, TWho::B, TFault::None, std::nullopt, TOutcome::Unchanged},
        {"sticky 1777", 01777, TWho::A, TWho::A, TFault::None, TWho::B, TOutcome::Replaced},
        {"sticky setgid 3775", 03775, TWho::B, TWho::B, TFault::RenameQx, TWho::A, TOutcome::Unchanged},
    };
    const auto faultName = [](TFault f) {
        static const char* const names[] = {"none", "rename onto job_t.qx", "rename onto job_t.fnt",
                                            "removing the backups", "creating job_t.qx's new file"};
        return std::string(names[static_cast<int>(f)]);
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Folder + ", earlier pair by " + (row.EarlierBy == TWho::A ? "A" : "B") + ", run by " +
                     (row.Runner == TWho::A ? "A" : "B") + ", fault: " + faultName(row.Fault) +
                     (row.PlantedBy ? ", look-alikes planted" : ""));
        const bool needsB = row.EarlierBy == TWho::B || row.Runner == TWho::B || row.PlantedBy == TWho::B;
        if (needsB && !AsRoot())
            continue;
        TJob job;
        const auto& dir = job.Dir();
        if (AsRoot()) {
            ASSERT_EQ(::chown(dir.Path().c_str(), UserA, ProjectGroup), 0);
        }
        ASSERT_EQ(::chmod(dir.Path().c_str(), row.Mode), 0);

        const auto generate = [&](int options, TFault fault) {
            return [&, options, fault] {
                TEditorState state = job.State(options);
                TFaultFileSystem fs;
                switch (fault) {
                case TFault::None: break;
                case TFault::RenameQx: fs.FailRenameOnto("job_t.qx"); break;
                case TFault::RenameFnt: fs.FailRenameOnto("job_t.fnt"); break;
                case TFault::RemoveBackups: fs.FailRemove(".qx-"); break;
                case TFault::CreateQx: fs.FailCreate(std::errc::no_space_on_device, "job_t.qx"); break;
                }
                return Generate(state, ProjectOutput(state), {}, fs, false, TOutputOptions{false, true, {}}).Notes;
            };
        };
        const TChildRun earlier = RunAs(row.EarlierBy, generate(0, TFault::None));
        ASSERT_EQ(earlier.Status, 0) << earlier.Text;
        ASSERT_EQ(job.Pair(), Reference()[0]);

        std::vector<std::string> planted;
        if (row.PlantedBy) {
            const TChildRun plant = RunAs(*row.PlantedBy, [&] {
                const std::vector<std::string> names = {"job_t.fnt.old-202412151230", "job_t.qx.old-000000000000",
                                                        ".qx-" + OutputKey("job_t.qx") + "-0000000000000000.old",
                                                        ".qx-" + OutputKey("job_t.fnt") + "-0000000000000000.new"};
                for (const auto& name : names)
                    WriteFile(dir / name, TBytes{7});
                return names;
            });
            ASSERT_EQ(plant.Status, 0) << plant.Text;
            for (std::istringstream lines(plant.Text); std::getline(lines, planted.emplace_back());) {
            }
            planted.pop_back();
        }

        struct stat before {};
        ASSERT_EQ(::stat((dir / "job_t.fnt").c_str(), &before), 0);
        const TChildRun run = RunAs(row.Runner, generate(1, row.Fault));
        ASSERT_NE(run.Status, 3) << "cannot become the user";
        // Exact run names of this user's own are taken for a run's (nobody types them); everything else
        // stays and, after a run that went through, is named in a note.
        if (row.PlantedBy == row.Runner)
            planted.resize(2);
        std::vector<std::string> expected = {"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"};
        expected.insert(expected.end(), planted.begin(), planted.end());
        if (row.Expect == TOutcome::Unchanged) {
            EXPECT_EQ(run.Status, 1) << run.Text;
            EXPECT_EQ(job.Pair(), Reference()[0]);
            struct stat after {};
            ASSERT_EQ(::stat((dir / "job_t.fnt").c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the earlier font data is a copy, not the file";
            EXPECT_EQ(after.st_uid, before.st_uid);
        } else {
            EXPECT_EQ(run.Status, 0) << run.Text;
            EXPECT_EQ(job.Pair(), Reference()[1]);
        }
        for (const auto& name : planted)
            if (run.Status == 0) {
                EXPECT_NE(run.Text.find((dir / name).string() + ": left alone"), std::string::npos) << name;
            }
        if (row.Fault == TFault::RemoveBackups) {
            // The backups stay, with a note; the next run removes them. They are the earlier outputs: only
            // their owner's run removes them, and until then another's run names them in a note.
            EXPECT_NE(run.Text.find("could not remove this backup"), std::string::npos) << run.Text;
            const TChildRun next = RunAs(row.Runner, generate(1, TFault::None));
            EXPECT_EQ(next.Status, 0) << next.Text;
            if (row.EarlierBy != row.Runner) {
                EXPECT_NE(next.Text.find("left alone (another user's file)"), std::string::npos) << next.Text;
                const TChildRun owners = RunAs(row.EarlierBy, generate(1, TFault::None));
                EXPECT_EQ(owners.Status, 0) << owners.Text;
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.Files(), expected);

        // The lock file: its mode from the folder, not from the umask; in a group folder, the group's.
        struct stat lock {
        }, folder{};
        ASSERT_EQ(::stat((dir / "job_t.lock").c_str(), &lock), 0);
        ASSERT_EQ(::stat(dir.Path().c_str(), &folder), 0);
        const mode_t shared = ((row.Mode & 0020) ? 0060 : 0) | ((row.Mode & 0002) ? 0006 : 0);
        EXPECT_EQ(lock.st_mode & 0777, 0600u | shared);
        if (row.Mode & 0020) {
            EXPECT_EQ(lock.st_gid, folder.st_gid);
        }
    }
}

// The lock file removed while a run holds it: a second run may have taken a lock on a new file of that
// name. The first run notices before it touches anything and stops; nothing of its is left.
TEST(OutputProtocol, LockFileRemovedDuringTheRunStopsIt)
{
    TJob job;
    const TPair before = job.Run(0);
    TEditorState state = job.State(1);
    try {
        Generate(state, ProjectOutput(state), [&](int step) {
            if (step == 100)
                std::filesystem::remove(job.Dir() / "job_t.lock");
        });
        ADD_FAILURE() << "the run went on without its lock";
    } catch (const QxError& e) {
        EXPECT_EQ(e.File(), job.Dir() / "job_t.lock");
        EXPECT_NE(std::string(e.what()).find("removed or replaced"), std::string::npos) << e.what();
    }
    EXPECT_EQ(job.Pair(), before);
    EXPECT_EQ(job.Dir().Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.qx"}));
}

// A lock file that is a link or a folder is refused in words, naming it.
TEST(OutputProtocol, LockFileThatIsNoRegularFileIsRefusedInWords)
{
    struct TCase {
        std::string What;
        std::string Message;
    };
    for (const TCase& c : std::vector<TCase>{{"link", " is a symbolic link; the lock file must be a regular file"},
                                             {"folder", " is a directory"}}) {
        SCOPED_TRACE(c.What);
        TJob job;
        const auto lock = job.Dir() / "job_t.lock";
        if (c.What == "link")
            std::filesystem::create_symlink(job.Dir() / "elsewhere", lock);
        else
            std::filesystem::create_directory(lock);
        try {
            job.Run(0);
            ADD_FAILURE() << "the run went on";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), lock.string() + c.Message);
        }
        EXPECT_FALSE(std::filesystem::exists(job.Dir() / "elsewhere"));
    }
}

// Output names as long as the system allows: a base name of NAME_MAX characters, and a path just under
// PATH_MAX. The run's own files fit wherever the outputs do.
TEST(OutputProtocol, LongestNamesAreWritten)
{
    const long nameMax = ::pathconf(std::filesystem::temp_directory_path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(nameMax, 20);
    TJob job;
    // The longest base name: <stem>_t.fnt has NAME_MAX characters (and <stem>_t.lock would have one more).
    const std::string stem(static_cast<std::size_t>(nameMax) - 6, 's');
    std::filesystem::copy_file(job.Dir() / "job.qx", job.Dir() / (stem + ".qx"));
    std::filesystem::copy_file(job.Dir() / "job.fnt", job.Dir() / (stem + ".fnt"));
    TEditorState state;
    ImportQxFile(state, job.Dir() / (stem + ".qx"));
    Generate(state, ProjectOutput(state), {}, RealFileSystem(), false, TOutputOptions{false, true, {}});
    EXPECT_EQ(ReadFile(job.Dir() / (stem + "_t.fnt")), *Reference()[0].Fnt);
    EXPECT_EQ(ReadFile(job.Dir() / (stem + "_t.qx")), *Reference()[0].Qx);

    // A path of PATH_MAX - 1 characters for the lock file, the longest of the job's names: nested folders.
    std::filesystem::path deep = job.Dir().Path();
    const std::size_t limit = PATH_MAX - 1;
    while (deep.native().size() + 1 + 200 + 1 + 12 < limit)
        deep /= std::string(200, 'd');
    const std::size_t rest = limit - deep.native().size() - 1; // for "<stem>_t.lock"
    const std::string deepStem(rest - 7, 'x');
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(job.Dir() / "job.qx", deep / (deepStem + ".qx"));
    std::filesystem::copy_file(job.Dir() / "job.fnt", deep / (deepStem + ".fnt"));
    ASSERT_EQ((deep / (deepStem + "_t.lock")).native().size(), limit);
    TEditorState deepState;
    ImportQxFile(deepState, deep / (deepStem + ".qx"));
    Generate(deepState, ProjectOutput(deepState), {}, RealFileSystem(), false, TOutputOptions{true, true, {}});
    EXPECT_EQ(ReadFile(deep / (deepStem + "_t.qx")), *Reference()[0].Qx);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(deep))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{deepStem + ".fnt", deepStem + ".qx", deepStem + "_t.fnt",
                                              deepStem + "_t.lock", deepStem + "_t.qx"}));
}

// An ACL and an extended attribute on the outputs survive their replacement, and the group bits stay
// the ACL's mask.
TEST(OutputProtocol, ReplacedOutputsKeepAclAndExtendedAttributes)
{
    if (std::system("command -v setfacl getfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setfacl (package acl)";
    TJob job;
    job.Run(0);
    const std::string fnt = (job.Dir() / "job_t.fnt").string();
    if (std::system(("setfacl -m u:4321:rw,g::r--,m::rw- '" + fnt + "'").c_str()) != 0)
        GTEST_SKIP() << "this file system takes no ACLs";
    const bool userAttributes = ::setxattr(fnt.c_str(), "user.project", "fonts", 5, 0) == 0;
    const auto capture = [](const std::string& command) {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[512];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
                out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    };
    const std::string acl = capture("getfacl -cn '" + fnt + "'");
    job.Run(1);
    EXPECT_EQ(job.Pair(), Reference()[1]);
    EXPECT_EQ(capture("getfacl -cn '" + fnt + "'"), acl);
    EXPECT_NE(acl.find("mask::rw-"), std::string::npos) << acl;
    EXPECT_NE(acl.find("group::r--"), std::string::npos) << acl;
    if (userAttributes) {
        char value[16] = {};
        EXPECT_EQ(::getxattr(fnt.c_str(), "user.project", value, sizeof value), 5);
        EXPECT_STREQ(value, "fonts");
    }
}

// ---- --check: a reader ----

// A check reads the pair while a run may be writing it. With no lock file to share (or one it may not
// open), it looks at the names again after reading and reads again a pair that changed meanwhile, which
// may have been the halves of two runs: it never answers from those. Here the pair changes right after
// the check opened its font data output, the first time or every time.
TEST(OutputProtocol, CheckReadsAgainAPairThatChangedWhileItWasRead)
{
    class TChangingFileSystem final : public TPassThroughFileSystem {
    public:
        TChangingFileSystem(const TJob& job, int changes, bool keepLockFile)
            : job_(job), changes_(changes), keepLockFile_(keepLockFile)
        {
        }
        std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
        {
            auto opened = TPassThroughFileSystem::OpenRead(file);
            if (file.filename() == "job_t.fnt" && changes_-- > 0) {
                job_.Run(++runs_ % 2);
                if (!keepLockFile_)
                    std::filesystem::remove(job_.Dir() / "job_t.lock");
            }
            return opened;
        }

    private:
        const TJob& job_;
        int changes_;
        bool keepLockFile_;
        int runs_ = 0;
    };
    struct TCase {
        std::string Name;
        int Changes;
        bool KeepLockFile; // the run that changed the pair left its lock file
        bool Answers;      // else: it says the pair kept changing
    };
    for (const TCase& c : std::vector<TCase>{{"changed once, lock file gone", 1, false, true},
                                             {"changed once, lock file made", 1, true, true},
                                             {"changing all the time", 100, false, false}}) {
        SCOPED_TRACE(c.Name);
        TJob job;
        job.Run(0);
        std::filesystem::remove(job.Dir() / "job_t.lock");
        TChangingFileSystem fs(job, c.Changes, c.KeepLockFile);
        const TEditorState state = job.State(1); // what the run of the change writes
        try {
            const TCheckResult check = CheckOutputs(state, ProjectOutput(state), {}, fs);
            EXPECT_TRUE(c.Answers);
            EXPECT_FALSE(check.Difference) << "the pair in place at the end is current; the first read mixed two";
        } catch (const QxLockBusy& e) {
            EXPECT_FALSE(c.Answers) << e.what();
            EXPECT_NE(std::string(e.what()).find("the pair changed while it was read"), std::string::npos) << e.what();
        }
    }
}

// A user who may read the pair but not write its folder, nor open the lock file, still gets the true
// answer from a check, and makes nothing; with a lock file it may only read, it shares the lock.
TEST(OutputProtocol, ACheckByAReaderWhoMayNotWriteGetsTheTrueAnswer)
{
    if (!AsRoot())
        GTEST_SKIP() << "needs root, to be another user";
    for (const mode_t lockMode : {0600, 0644}) {
        SCOPED_TRACE("lock file mode " + std::to_string(lockMode));
        TJob job;
        const auto& dir = job.Dir();
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        job.Run(0);
        for (const std::string name : {"job.qx", "job.fnt", "job_t.qx", "job_t.fnt"})
            ASSERT_EQ(::chmod((dir / name).c_str(), 0644), 0);
        ASSERT_EQ(::chmod((dir / "job_t.lock").c_str(), lockMode), 0);
        for (const int options : {0, 1}) {
            const TChildRun check = RunAs(TWho::B, [&] {
                const TEditorState state = job.State(options);
                const TCheckResult result = CheckOutputs(state, ProjectOutput(state));
                return std::vector<std::string>{result.Difference ? DifferenceText(*result.Difference) : "current"};
            });
            EXPECT_EQ(check.Status, 0) << check.Text;
            EXPECT_EQ(check.Text.rfind(options == 0 ? "current" : "differs at", 0), 0u) << check.Text;
        }
        job.ExpectClean();
    }
}

// In a folder others may write (sticky, or writable by all), a link at the job file's name that another
// user put there is not written through: it could lead to any file the running user may write. The run
// says why and writes nothing, no lock beside the link's target either; the user's own link, or one of the
// folder's owner, is followed as elsewhere.
TEST(OutputProtocol, SaveJobNeverWritesThroughAnotherUsersLinkInASharedFolder)
{
    if (!AsRoot())
        GTEST_SKIP() << "needs root, to be two users";
    struct TRow {
        std::string What;
        mode_t Mode;
        TWho LinkBy;
        bool Followed;
    };
    for (const TRow& row : std::vector<TRow>{{"sticky 1777, another's link", 01777, TWho::B, false},
                                             {"writable by all 0777, another's link", 0777, TWho::B, false},
                                             {"sticky 1777, the user's own link", 01777, TWho::A, true},
                                             {"setgid 2775, another's link", 02775, TWho::B, true}}) {
        SCOPED_TRACE(row.What);
        TJob job;
        const auto& dir = job.Dir();
        ASSERT_EQ(::chown(dir.Path().c_str(), 0, ProjectGroup), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), row.Mode), 0);
        TTempDir elsewhere; // A's file, which B may not write
        ASSERT_EQ(::chown(elsewhere.Path().c_str(), UserA, ProjectGroup), 0);
        ASSERT_EQ(::chmod(elsewhere.Path().c_str(), 0755), 0);
        const auto victim = elsewhere / "precious";
        WriteFile(victim, TBytes{1, 2, 3});
        ASSERT_EQ(::chown(victim.c_str(), UserA, ProjectGroup), 0);
        const TChildRun link = RunAs(row.LinkBy, [&] {
            std::filesystem::create_symlink(victim, dir / "job.qxjob");
            return std::vector<std::string>{};
        });
        ASSERT_EQ(link.Status, 0) << link.Text;
        const TChildRun save = RunAs(TWho::A, [&] {
            const auto [file, notes] = WriteCompanion(
                RealFileSystem(), TCompanionFile{dir / "job.qxjob", "version = 1\n"}, TOutputOptions{false, false, {}});
            return std::vector<std::string>{file.string()};
        });
        if (row.Followed) {
            EXPECT_EQ(save.Status, 0) << save.Text;
            EXPECT_EQ(ReadFile(victim), (TBytes{'v', 'e', 'r', 's', 'i', 'o', 'n', ' ', '=', ' ', '1', '\n'}));
            continue;
        }
        EXPECT_EQ(save.Status, 1) << save.Text;
        EXPECT_NE(save.Text.find((dir / "job.qxjob").string() +
                                 ": a symbolic link of another user's in a folder others may write; it is not "
                                 "followed"),
                  std::string::npos)
            << save.Text;
        EXPECT_EQ(ReadFile(victim), (TBytes{1, 2, 3}));
        EXPECT_EQ(elsewhere.Files(), (std::vector<std::string>{"precious"})) << "no lock beside it";
        EXPECT_EQ(std::filesystem::read_symlink(dir / "job.qxjob"), victim);
    }
}

#endif

} // namespace
} // namespace qx::test
