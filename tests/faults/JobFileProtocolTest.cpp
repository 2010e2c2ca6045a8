// The job file written with the pair (qxfont's --save-job): its name checked before anything is written,
// its new file made and flushed with the pair's, put in under its lock right after the pair, undone with
// the pair when anything fails, and its leftovers cleaned up by the next run. A link at its name has its
// target written.
#include "FaultFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Generate.h"
#include "generate/OutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace qx::test {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Both outputs and the job file, each as its bytes; none where the name is missing.
struct TFiles {
    std::optional<TBytes> Fnt, Qx, Job;
    bool operator==(const TFiles&) const = default;
};

std::string JobText(int options) { return "# choices " + std::to_string(options) + "\nversion = 1\n"; }

// A job that saves its job file with each run; option set 0 or 1 (font 2 keeps its defaults, or all).
class TSavingJob {
public:
    TSavingJob() { qx_ = WriteJob(dir_, ProtocolJobImage(), ProtocolJobWords()); }

    std::filesystem::path JobFile() const { return dir_ / "job.qxjob"; }

    TOutputOptions Options(int options, bool sync = false) const
    {
        TOutputOptions o{sync, true, {}};
        o.Companion = TCompanionFile{JobFile(), JobText(options)};
        return o;
    }

    TGenerateResult Run(int options, TFileSystem& fs, const TOutputOptions& outputs) const
    {
        TEditorState state;
        ImportQxFile(state, qx_);
        if (options == 1)
            state.Choice[2].Groups = TFontOptions{true, true, true, true};
        return Generate(state, ProjectOutput(state), {}, fs, false, outputs);
    }
    TFiles Run(int options, TFileSystem& fs = RealFileSystem()) const
    {
        Run(options, fs, Options(options));
        return Files();
    }

    TFiles Files() const
    {
        TFiles f;
        const auto read = [](const std::filesystem::path& file) {
            return std::filesystem::exists(file) ? std::optional<TBytes>(ReadFile(file)) : std::nullopt;
        };
        f.Fnt = read(dir_ / "job_t.fnt");
        f.Qx = read(dir_ / "job_t.qx");
        f.Job = read(JobFile());
        return f;
    }

    void Put(const TFiles& f) const
    {
        for (const auto& [file, bytes] :
             {std::pair{dir_ / "job_t.fnt", f.Fnt}, std::pair{dir_ / "job_t.qx", f.Qx}, std::pair{JobFile(), f.Job}}) {
            std::filesystem::remove(file);
            if (bytes)
                WriteFile(file, *bytes);
        }
    }

    // Nothing but the job, its outputs and job file, and the two locks.
    void ExpectClean() const
    {
        std::vector<std::string> expected = {"job.fnt", "job.qx"};
        const std::string lock = PathText(CompanionLockFile(JobFile()).filename());
        for (const std::string& name : {lock, std::string("job.qxjob"), std::string("job_t.fnt"),
                                        std::string("job_t.lock"), std::string("job_t.qx")})
            if (std::filesystem::exists(dir_ / name))
                expected.push_back(name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir_.Files(), expected);
    }

    // What the next run does first, under both locks.
    void Recover() const
    {
        RecoverOutputs(RealFileSystem(), dir_ / "job_t.fnt", dir_ / "job_t.qx", false);
        RecoverCompanion(RealFileSystem(), JobFile(), false);
    }

    const TTempDir& Dir() const { return dir_; }

private:
    TTempDir dir_;
    std::filesystem::path qx_;
};

const std::vector<TFiles>& Reference()
{
    static const std::vector<TFiles> files = [] {
        TSavingJob job;
        return std::vector<TFiles>{job.Run(0), job.Run(1)};
    }();
    return files;
}

// The job file is the earlier one or the new one, whole; missing only where there was none.
void ExpectJobFileWhole(const TFiles& now, const TFiles& earlier, const TFiles& next)
{
    EXPECT_TRUE(now.Job == earlier.Job || now.Job == next.Job) << "the job file is of neither run";
    if (earlier.Job) {
        EXPECT_TRUE(now.Job.has_value()) << "the job file is missing";
    }
}

// The pair is one run's, or one half is missing; never mixed.
void ExpectPairNeverMixed(const TFiles& now, const TFiles& earlier, const TFiles& next)
{
    if (now.Fnt && now.Qx) {
        EXPECT_TRUE((now.Fnt == earlier.Fnt && now.Qx == earlier.Qx) || (now.Fnt == next.Fnt && now.Qx == next.Qx))
            << "the pair is mixed";
    }
}

// Run files read as "<output>.new" or ".old", the job file's among them.
std::vector<std::string> Normalised(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const auto& line : log) {
        std::istringstream words(line);
        std::string word, normal;
        while (words >> word) {
            if (const auto run = ParseRunFileName(word))
                for (const char* target : {"job_t.fnt", "job_t.qx", "job.qxjob"})
                    if (run->Key == OutputKey(target))
                        word = std::string(target) + (run->Role == TRunFileRole::New ? ".new" : ".old");
            normal += (normal.empty() ? "" : " ") + word;
        }
        out.push_back(normal);
    }
    return out;
}

TEST(JobFileProtocol, WrittenWithThePairAndPutInRightAfterIt)
{
    struct TCase {
        bool Earlier, Sync;
        std::vector<std::string> Log;
    };
    const std::vector<TCase> cases = {
        {true,
         true,
         {"create job_t.fnt.new",
          "create job_t.qx.new",
          "create job.qxjob.new",
          "sync job.qxjob.new",
          "sync job_t.fnt.new",
          "sync job_t.qx.new",
          "link job_t.fnt job_t.fnt.old",
          "create job_t.qx.old",
          "rename job_t.qx job_t.qx.old",
          "syncdir",
          "rename job_t.fnt.new job_t.fnt",
          "syncdir",
          "rename job_t.qx.new job_t.qx",
          "syncdir",
          "link job.qxjob job.qxjob.old",
          "rename job.qxjob.new job.qxjob",
          "syncdir",
          "remove job_t.fnt.old",
          "remove job_t.qx.old",
          "remove job.qxjob.old"}},
        {false,
         true,
         {"create job_t.fnt.new", "create job_t.qx.new", "create job.qxjob.new", "sync job.qxjob.new",
          "sync job_t.fnt.new", "sync job_t.qx.new", "syncdir", "rename job_t.fnt.new job_t.fnt", "syncdir",
          "rename job_t.qx.new job_t.qx", "syncdir", "rename job.qxjob.new job.qxjob", "syncdir"}},
        {true,
         false,
         {"create job_t.fnt.new", "create job_t.qx.new", "create job.qxjob.new", "link job_t.fnt job_t.fnt.old",
          "create job_t.qx.old", "rename job_t.qx job_t.qx.old", "rename job_t.fnt.new job_t.fnt",
          "rename job_t.qx.new job_t.qx", "link job.qxjob job.qxjob.old", "rename job.qxjob.new job.qxjob",
          "remove job_t.fnt.old", "remove job_t.qx.old", "remove job.qxjob.old"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Earlier ? "earlier files" : "no earlier files") + (c.Sync ? "" : ", --no-sync"));
        TSavingJob job;
        if (c.Earlier)
            job.Run(0);
        TFaultFileSystem fs;
        const TGenerateResult result = job.Run(1, fs, job.Options(1, c.Sync));
        EXPECT_EQ(job.Files(), Reference()[1]);
        EXPECT_EQ(Normalised(fs.Log()), c.Log);
        EXPECT_EQ(result.CompanionName, PathText(job.JobFile()));
        const std::vector<TWrittenFile> written = WrittenFiles(result);
        ASSERT_EQ(written.size(), 3u) << "the run names the job file among what it wrote";
        EXPECT_EQ(written[2].Name, PathText(job.JobFile()));
        EXPECT_EQ(written[2].Bytes, JobText(1).size());
        job.ExpectClean();
    }
}

// Every operation that can fail, failed in turn (the job file's creation, write, flush, link and rename
// among them, before the swap and after it): the run fails, and the pair and the job file are the earlier
// ones, byte for byte, with nothing left beside them. The next run writes all three.
TEST(JobFileProtocol, AFailureAnywhereChangesNothing)
{
    for (const bool earlier : {true, false}) {
        TSavingJob counted;
        const TFiles before = earlier ? counted.Run(0) : TFiles{};
        TFaultFileSystem counting;
        counted.Run(1, counting);
        const int operations = counting.Operations();
        ASSERT_GT(operations, 10);
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE("operation " + std::to_string(k) + " of " + std::to_string(operations) +
                         (earlier ? ", earlier files" : ", no earlier files"));
            TSavingJob job;
            job.Put(before);
            TFaultFileSystem fs;
            fs.FailOperation(k);
            EXPECT_THROW(job.Run(1, fs), QxError);
            EXPECT_EQ(job.Files(), before);
            job.ExpectClean();
            EXPECT_EQ(job.Run(1), Reference()[1]);
            if (HasFailure())
                break;
        }
    }
}

// A run stopped dead after each change it makes: the pair is never mixed and the job file is whole; the
// next run's recovery leaves nothing else, and its run writes all three.
TEST(JobFileProtocol, StoppedDeadAfterEachChange)
{
    for (const bool earlier : {true, false}) {
        TSavingJob counted;
        const TFiles before = earlier ? counted.Run(0) : TFiles{};
        TFaultFileSystem counting;
        counted.Run(1, counting);
        const int changes = counting.Changes();
        for (int k = 1; k < changes; ++k) {
            SCOPED_TRACE("stopped after change " + std::to_string(k) + " of " + std::to_string(changes) +
                         (earlier ? ", earlier files" : ", no earlier files"));
            TSavingJob job;
            job.Put(before);
            TFaultFileSystem fs;
            fs.StopDeadAfter(k);
            try {
                job.Run(1, fs);
            } catch (const QxError&) {
            }
            ASSERT_TRUE(fs.Stopped());
            ExpectPairNeverMixed(job.Files(), before, Reference()[1]);
            job.Recover();
            const TFiles now = job.Files();
            ExpectPairNeverMixed(now, before, Reference()[1]);
            ExpectJobFileWhole(now, before, Reference()[1]);
            job.ExpectClean();
            EXPECT_EQ(job.Run(0), Reference()[0]);
            job.ExpectClean();
            if (HasFailure())
                break;
        }
    }
}

// A failure anywhere, its undo then stopped dead after each change it makes: the pair is never mixed,
// the job file whole, and the next run's recovery and run finish cleanly.
TEST(JobFileProtocol, UndoStoppedDeadAfterEachChange)
{
    TSavingJob counted;
    const TFiles before = counted.Run(0);
    TFaultFileSystem counting;
    counted.Run(1, counting);
    const int operations = counting.Operations();
    for (int failAt = 1; failAt <= operations; ++failAt) {
        for (int stopAfter = 1;; ++stopAfter) {
            SCOPED_TRACE("operation " + std::to_string(failAt) + " fails, stopped after change " +
                         std::to_string(stopAfter));
            TSavingJob job;
            job.Put(before);
            TFaultFileSystem fs;
            fs.FailOperation(failAt);
            fs.StopDeadAfter(stopAfter);
            EXPECT_THROW(job.Run(1, fs), QxError);
            const bool stopped = fs.Stopped();
            if (!stopped) {
                EXPECT_EQ(job.Files(), before) << "the undo ran to its end";
            }
            job.Recover();
            const TFiles now = job.Files();
            ExpectPairNeverMixed(now, before, Reference()[1]);
            ExpectJobFileWhole(now, before, Reference()[1]);
            job.ExpectClean();
            EXPECT_EQ(job.Run(0), Reference()[0]);
            job.ExpectClean();
            if (!stopped || HasFailure())
                break;
        }
        if (HasFailure())
            break;
    }
}

// Before anything is written, the job file's name must be free or a regular file's and its folder
// writable: else the run fails naming it, the pair untouched and nothing left beside it.
TEST(JobFileProtocol, ItsNameIsCheckedBeforeAnythingIsWritten)
{
    struct TCase {
        const char* What;
        std::function<void(const TSavingJob&, TFaultFileSystem&)> Make;
        const char* Message;
    };
    const std::vector<TCase> cases = {
        {"a folder at its name",
         [](const TSavingJob& j, TFaultFileSystem&) {
             std::filesystem::remove(j.JobFile());
             std::filesystem::create_directory(j.JobFile());
         },
         "is a directory"},
#if defined(__unix__)
        {"a FIFO at its name",
         [](const TSavingJob& j, TFaultFileSystem&) {
             std::filesystem::remove(j.JobFile());
             ::mkfifo(j.JobFile().c_str(), 0600);
         },
         "is not a regular file"},
#endif
        {"a folder it may not write",
         [](const TSavingJob&, TFaultFileSystem& fs) { fs.FailCreate(std::errc::permission_denied, "job.qxjob"); },
         "File access denied"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSavingJob job;
        const TFiles before = job.Run(0);
        TFaultFileSystem fs;
        c.Make(job, fs);
        try {
            job.Run(1, fs, job.Options(1));
            ADD_FAILURE() << "accepted";
        } catch (const QxError& e) {
            EXPECT_EQ(e.File(), job.JobFile());
            EXPECT_NE(e.Describe().find(c.Message), std::string::npos) << e.Describe();
        }
        for (const std::string& line : fs.Log())
            EXPECT_EQ(line.rfind("rename", 0), std::string::npos) << "nothing was put in place: " << line;
        EXPECT_EQ(ReadFile(job.Dir() / "job_t.fnt"), *before.Fnt);
        EXPECT_EQ(ReadFile(job.Dir() / "job_t.qx"), *before.Qx);
        for (const std::string& name : job.Dir().Files())
            EXPECT_FALSE(ParseRunFileName(name)) << "left " << name;
    }
}

#if defined(__unix__)
// A symbolic link at the job file's name has its target written, as editors write a file: the link stays,
// a missing target is created, and the run names the file it wrote. A loop of links is refused.
TEST(JobFileProtocol, ALinkAtItsNameHasItsTargetWritten)
{
    TSavingJob job;
    const std::filesystem::path real = job.Dir() / "kept" / "choices.qxjob";
    std::filesystem::create_directory(real.parent_path());
    std::filesystem::create_symlink("kept/choices.qxjob", job.JobFile());
    for (const int options : {0, 1}) { // the target created, then replaced
        const TGenerateResult result = job.Run(options, RealFileSystem(), job.Options(options));
        EXPECT_TRUE(std::filesystem::is_symlink(job.JobFile()));
        const std::string text = JobText(options);
        EXPECT_EQ(ReadFile(real), TBytes(text.begin(), text.end()));
        EXPECT_EQ(result.CompanionName, PathText(job.Dir() / "kept/choices.qxjob"));
    }
    EXPECT_EQ(ReadFile(job.Dir() / "job_t.fnt"), *Reference()[1].Fnt);

    std::filesystem::remove(job.JobFile());
    std::filesystem::create_symlink("job.qxjob", job.JobFile());
    EXPECT_THROW(job.Run(0, RealFileSystem(), job.Options(0)), QxError);
    EXPECT_EQ(ReadFile(job.Dir() / "job_t.fnt"), *Reference()[1].Fnt) << "nothing written";
}
#endif

} // namespace
} // namespace qx::test
