// Generate on files when the file system lets it down: a full disk, a directory it may not write, an
// input that went away, a rename that fails, and a failure at every single file operation. Whatever
// fails, the user gets the message, no temporary file is left, and earlier outputs stay as they were.
#include "FaultFileSystem.h"
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Generate.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace qx::test {
namespace {

using TBytes = std::vector<std::uint8_t>;

// Font 1 (used, 4 words a row, 100 rows a glyph) gives an output of 224 x 400 words, more than the
// font data writer's buffer, so the output is written in more than one piece. Font 2 is big and used
// by table 2; a bitmap follows.
constexpr std::size_t FontOneOutBytes = 224u * 400u * 4u;

TQxImage JobImage()
{
    TImageBuilder b;
    b.UniformFont(1, "Body", 4, 0, 100);
    for (int e = 1; e <= FontRefEntryCount; ++e)
        b.Entry(2, e, 2, 0x01);
    b.UniformFont(2, "Banner", 12, 102400, 1);
    for (int i = 3; i <= FontCount; ++i)
        b.UniformFont(i, "Unused", 1, 0, 0);
    b.Bitmap(4, 102400 + 3072 + 5, 6, 7);
    return b.Build();
}

// A job in a directory of its own, with or without outputs of an earlier run beside it.
class TJob {
public:
    explicit TJob(bool earlierOutputs)
    {
        qx_ = WriteJob(dir_, JobImage(), CountingWords(102400 + 3072 + 5 + 42 + 9, 0x100));
        if (earlierOutputs) {
            old_ = {{"job_t.fnt", TBytes{'o', 'l', 'd', ' ', 'f', 'n', 't', '!'}},
                    {"job_t.qx", TBytes(QxImageSize, 0x5C)}};
            for (const auto& [name, bytes] : *old_)
                WriteFile(dir_ / name, bytes);
        }
    }

    const TTempDir& Dir() const { return dir_; }

    TEditorState Import() const
    {
        TEditorState state;
        ImportQxFile(state, qx_);
        return state;
    }

    // Runs Generate, which must fail; returns its error.
    QxError GenerateFails(TEditorState& state, TFileSystem& fs) const
    {
        try {
            Generate(state, ProjectOutput(state), {}, fs);
        } catch (const QxError& e) {
            return e;
        }
        ADD_FAILURE() << "Generate did not fail";
        return QxError("");
    }

    // The directory holds the job and the earlier outputs, byte for byte, and nothing else but, once
    // a run has taken it, the job's empty lock file.
    void ExpectUntouched(std::vector<std::string> inputs = {"job.fnt", "job.qx"}) const
    {
        if (old_) {
            inputs.push_back("job_t.fnt");
            inputs.push_back("job_t.qx");
            std::sort(inputs.begin(), inputs.end());
            for (const auto& [name, bytes] : *old_)
                EXPECT_EQ(ReadFile(dir_ / name), bytes) << name;
        }
        std::vector<std::string> files = dir_.Files();
        if (const auto lock = std::find(files.begin(), files.end(), "job_t.lock"); lock != files.end()) {
            EXPECT_TRUE(ReadFile(dir_ / "job_t.lock").empty());
            files.erase(lock);
        }
        EXPECT_EQ(files, inputs);
    }

    // The error names this file of the job's directory (an output, never its temporary file).
    void ExpectNames(const QxError& e, const std::string& name) const { EXPECT_EQ(e.File(), dir_.Path() / name); }

private:
    TTempDir dir_;
    std::filesystem::path qx_;
    std::optional<std::vector<std::pair<std::string, TBytes>>> old_;
};

// What a Generate that nothing disturbs writes.
std::pair<TBytes, TBytes> ReferenceOutputs()
{
    TJob job(false);
    TEditorState state = job.Import();
    Generate(state, ProjectOutput(state));
    return {ReadFile(job.Dir() / "job_t.fnt"), ReadFile(job.Dir() / "job_t.qx")};
}

TEST(GenerateFaults, DiskFullPartWayLeavesNothingBehind)
{
    struct TCase {
        std::string File; // the output that runs out of space
        std::size_t Room; // bytes it takes
    };
    const std::vector<TCase> cases = {
        {"job_t.fnt", 0},      {"job_t.fnt", 1},      {"job_t.fnt", 262143},
        {"job_t.fnt", 262144}, {"job_t.fnt", 262145}, {"job_t.fnt", FontOneOutBytes},
        {"job_t.qx", 0},       {"job_t.qx", 1},       {"job_t.qx", QxImageSize - 1},
    };
    for (const bool earlier : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.File + " takes " + std::to_string(c.Room) + " bytes" +
                         (earlier ? ", earlier outputs present" : ""));
            TJob job(earlier);
            TEditorState state = job.Import();
            TFaultFileSystem fs;
            fs.LimitOutputs(c.Room, c.File);
            const QxError e = job.GenerateFails(state, fs);
            EXPECT_STREQ(e.what(), "Disk full");
            job.ExpectNames(e, c.File);
            job.ExpectUntouched();
        }
    }
}

// A real short write: the process may not make files larger than a limit, so the C library's write
// falls short with EFBIG, as it does on a full disk.
TEST(GenerateFaults, RealShortWriteIsDiskFull)
{
#if defined(__unix__)
    TJob job(true);
    TEditorState state = job.Import();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::optional<QxError> error;
    try {
        Generate(state, ProjectOutput(state));
    } catch (const QxError& e) {
        error = e;
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Disk full");
    job.ExpectNames(*error, "job_t.fnt");
    job.ExpectUntouched();
#else
    GTEST_SKIP() << "needs a file size limit";
#endif
}

// The output directory may not be written: creating a file there fails. Running as root, permissions
// would not stop us, so the refusal comes from the file system seam.
TEST(GenerateFaults, CreateRefusedGivesTheMessage)
{
    struct TCase {
        std::errc Error;
        std::string File; // the output whose creation fails
        std::string Message;
    };
    const std::vector<TCase> cases = {
        {std::errc::permission_denied, "job_t.fnt", "File access denied"},
        {std::errc::permission_denied, "job_t.qx", "File access denied"},
        {std::errc::read_only_file_system, "job_t.fnt", "File access denied (read-only file system)"},
        {std::errc::operation_not_permitted, "job_t.qx", "File access denied"},
        {std::errc::no_space_on_device, "job_t.fnt", "Disk full"},
        {std::errc::too_many_files_open, "job_t.qx", "Too many open files"},
        {std::errc::io_error, "job_t.fnt", "Input/output error"},
    };
    for (const bool earlier : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.File + ": " + c.Message + (earlier ? ", earlier outputs present" : ""));
            TJob job(earlier);
            TEditorState state = job.Import();
            TFaultFileSystem fs;
            fs.FailCreate(c.Error, c.File);
            const QxError e = job.GenerateFails(state, fs);
            EXPECT_EQ(e.what(), c.Message);
            job.ExpectNames(e, c.File);
            job.ExpectUntouched();
        }
    }
}

TEST(GenerateFaults, InputGoneOrShrunkAfterImport)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "earlier outputs present" : "no earlier outputs");
        {
            TJob job(earlier);
            TEditorState state = job.Import();
            std::filesystem::remove(job.Dir() / "job.fnt");
            const QxError e = job.GenerateFails(state, RealFileSystem());
            EXPECT_STREQ(e.what(), "File not found");
            EXPECT_EQ(e.File(), job.Dir() / "job.fnt");
            job.ExpectUntouched({"job.qx"});
        }
        {
            TJob job(earlier);
            TEditorState state = job.Import();
            std::filesystem::resize_file(job.Dir() / "job.fnt", 4 * 1000 + 3);
            const QxError e = job.GenerateFails(state, RealFileSystem());
            EXPECT_EQ(std::string(e.what()).rfind("Read beyond end of file", 0), 0u) << e.what();
            EXPECT_EQ(e.File(), job.Dir() / "job.fnt");
            job.ExpectUntouched();
        }
    }
}

// The two outputs are put in place one after the other. When the second cannot be, the first gets back
// what it held, or goes away if there was nothing before.
TEST(GenerateFaults, FailedRenameRestoresThePair)
{
    for (const bool earlier : {false, true}) {
        for (const std::string onto : {"job_t.fnt", "job_t.qx"}) {
            SCOPED_TRACE("rename onto " + onto + (earlier ? ", earlier outputs present" : ""));
            TJob job(earlier);
            TEditorState state = job.Import();
            TFaultFileSystem fs;
            fs.FailRenameOnto(onto, std::errc::permission_denied);
            const QxError e = job.GenerateFails(state, fs);
            EXPECT_STREQ(e.what(), "File access denied");
            EXPECT_EQ(e.File(), job.Dir() / onto);
            job.ExpectUntouched();
        }
    }
}

// Every operation that can fail, failed in turn. This covers the steps the cases above do not name, such
// as closing the placeholder that keeps the earlier output's name free. After each failure a second
// Generate on the same state goes through and writes what an undisturbed one writes.
TEST(GenerateFaults, FailureAtEveryOperation)
{
    const auto [refFnt, refQx] = ReferenceOutputs();
    for (const bool earlier : {false, true}) {
        int operations = 0;
        {
            TJob job(earlier);
            TEditorState state = job.Import();
            TFaultFileSystem counting;
            Generate(state, ProjectOutput(state), {}, counting);
            operations = counting.Operations();
        }
        ASSERT_GE(operations, earlier ? 10 : 8);
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE("operation " + std::to_string(k) + " of " + std::to_string(operations) +
                         (earlier ? ", earlier outputs present" : ""));
            TJob job(earlier);
            TEditorState state = job.Import();
            TFaultFileSystem fs;
            fs.FailOperation(k);
            const QxError e = job.GenerateFails(state, fs);
            EXPECT_STREQ(e.what(), "Input/output error");
            // It names a file of the job's directory, or the directory itself.
            EXPECT_TRUE(e.File().parent_path() == job.Dir().Path() || e.File() == job.Dir().Path()) << e.File();
            job.ExpectUntouched();

            Generate(state, ProjectOutput(state));
            EXPECT_EQ(ReadFile(job.Dir() / "job_t.fnt"), refFnt);
            EXPECT_EQ(ReadFile(job.Dir() / "job_t.qx"), refQx);
            EXPECT_EQ(job.Dir().Files(),
                      (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));
        }
    }
}

// A name that holds a directory, a FIFO or a device is refused at once, never read or written, and never
// waited on; a link to a regular input file is read as the file.
TEST(GenerateFaults, OnlyRegularFilesAreReadOrReplaced)
{
#if defined(__unix__)
    enum class TMake { Directory, Fifo, LinkToDevice, LinkToFile };
    struct TCase {
        std::string Name; // in the job's directory
        TMake Make;
        std::string Message; // after the path; empty: the run succeeds
    };
    const std::vector<TCase> cases = {
        {"job.fnt", TMake::Directory, " is a directory"},           {"job.fnt", TMake::Fifo, " is not a regular file"},
        {"job.fnt", TMake::LinkToDevice, " is not a regular file"}, {"job.fnt", TMake::LinkToFile, ""},
        {"job_t.fnt", TMake::Directory, " is a directory"},         {"job_t.qx", TMake::Directory, " is a directory"},
        {"job_t.qx", TMake::Fifo, " is not a regular file"},        {"job_t.fnt", TMake::LinkToFile, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name + (c.Message.empty() ? " a link" : c.Message));
        TJob job(false);
        TEditorState state = job.Import();
        const auto path = job.Dir() / c.Name;
        const auto aside = job.Dir() / "aside";
        const bool input = c.Name == "job.fnt";
        const TBytes before = input ? ReadFile(path) : TBytes{};
        if (input)
            std::filesystem::rename(path, aside);
        switch (c.Make) {
        case TMake::Directory: std::filesystem::create_directory(path); break;
        case TMake::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
        case TMake::LinkToDevice: std::filesystem::create_symlink("/dev/zero", path); break;
        case TMake::LinkToFile:
            if (!input)
                WriteFile(aside, TBytes{1, 2, 3});
            std::filesystem::create_symlink(aside, path);
            break;
        }
        if (c.Message.empty()) {
            Generate(state, ProjectOutput(state));
            // An output link is replaced, never written through.
            EXPECT_EQ(std::filesystem::is_symlink(job.Dir() / "job_t.fnt"), false);
            EXPECT_EQ(ReadFile(aside), input ? before : (TBytes{1, 2, 3}));
            continue;
        }
        try {
            Generate(state, ProjectOutput(state));
            ADD_FAILURE() << "Generate did not fail";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), path.string() + c.Message);
        }
        EXPECT_FALSE(std::filesystem::exists(job.Dir() / (c.Name == "job_t.fnt" ? "job_t.qx" : "job_t.fnt")));
    }
#else
    GTEST_SKIP() << "needs FIFOs and links";
#endif
}

} // namespace
} // namespace qx::test
