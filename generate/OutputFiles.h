#pragma once

#include "formats/FileSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The files a run makes beside an output: the new file before it goes in, and the earlier one kept aside
// until the new pair is in place.
enum class TRunFileRole { New, Old };

// A run's own files have hidden names of one fixed length, whatever the output's name:
// ".qx-<output key>-<run identity>.new" or ".old", where the key (16 hex digits) stands for the output's
// file name and the run identity (16 random hex digits) is the same for every file of one run. Nobody
// types such a name by accident, and it fits wherever the output's name fits.
struct TRunFileName {
    std::string Key;
    std::string Run;
    TRunFileRole Role = TRunFileRole::New;
};

// The key of an output: its file name hashed to 16 hex digits.
std::string OutputKey(const std::filesystem::path& target);
// The file name (no directory) of a run's file beside `target`.
std::string RunFileName(const std::filesystem::path& target, const std::string& run, TRunFileRole role);
// The parts of a run's file name; none for any other name.
std::optional<TRunFileName> ParseRunFileName(const std::string& name);
// Whether `name` is the name of a run's file beside `target`.
bool IsRunFileOf(const std::string& name, const std::filesystem::path& target);

// The job's lock file beside the QX output: <name>_t.lock, or, where that name would be longer than a
// folder takes (the QX output's name within two characters of the limit), a hidden name of fixed length.
std::filesystem::path JobLockFile(const std::filesystem::path& qxTarget);

// The lock of a file that runs write alone or beside a pair (a job file): a hidden name of fixed length
// beside it, ".qx-<key>.lock", so that a job file saved leaves nothing in sight beside it. Runs that write
// the same such file take turns on it, whatever folder their outputs go to; a run that writes a pair takes
// the pair's lock first, so no two runs wait for each other.
std::filesystem::path CompanionLockFile(const std::filesystem::path& file);

// A run's new file beside its output, created exclusively (so never through a link planted under its
// name). With `sync`, closing it first flushes it to the storage device. Removed on destruction unless
// it has been moved into place. Errors name the output it stands for, never the hidden name.
class TTempOutput {
public:
    // A new file of its own run beside `target` (a file written alone, such as a job file).
    TTempOutput(TFileSystem& fs, const std::filesystem::path& target, bool sync);
    TTempOutput(TFileSystem& fs, std::filesystem::path target, std::filesystem::path path,
                std::unique_ptr<TByteOutput> out, bool sync);
    ~TTempOutput();
    TTempOutput(const TTempOutput&) = delete;
    TTempOutput& operator=(const TTempOutput&) = delete;

    TByteOutput& Output() { return *out_; }
    const std::filesystem::path& Path() const { return path_; }
    const std::filesystem::path& Target() const { return target_; }
    // Closes the output: the file is complete.
    void Close();
    // The file is no longer ours to remove.
    void Release() { owned_ = false; }

private:
    TFileSystem& fs_;
    std::filesystem::path target_;
    std::filesystem::path path_;
    std::unique_ptr<TByteOutput> out_;
    bool owned_ = true;
};

// One run on a job's outputs: a fresh run identity and the two new files, font data and QX, that carry
// it, and the new file of a companion (the job file) when one is written with the pair. On destruction
// the new files that were not put in place go, the QX one first.
class TOutputRun {
public:
    TOutputRun(TFileSystem& fs, const std::filesystem::path& fntTarget, const std::filesystem::path& qxTarget,
               bool sync, const std::optional<std::filesystem::path>& companion = std::nullopt);

    const std::string& Id() const { return id_; }
    TTempOutput& Fnt() { return *fnt_; }
    TTempOutput& Qx() { return *qx_; }
    TTempOutput* Companion() { return companion_.get(); }

private:
    std::string id_;
    std::unique_ptr<TTempOutput> companion_;
    std::unique_ptr<TTempOutput> fnt_;
    std::unique_ptr<TTempOutput> qx_; // declared last: removed first
};

// Puts the run's two complete new files, font data then QX, over their outputs, so that the two names
// never hold files of two runs, not even after a kill or a power cut:
//  1. the earlier pair is kept aside under the run's backup names: the font data by a second name (a hard
//     link), the QX moved aside; where the folder refuses the link, the font data is moved aside too;
//     with `sync`, the folder is flushed;
//  2. the font data goes in (flush), then the QX (flush);
//  3. the companion, if the run has one, goes in over its name, the earlier one kept by a second name
//     until then (flush of its folder);
//  4. the backups go.
// Until step 2 ends the QX name is missing: a reader sees the earlier pair, a name missing, or the new
// pair. If a step fails, what was done is undone and the earlier pair (and companion) is back, byte for
// byte and name for name, whatever the folder. Returns notes for backups that could not be removed (the
// next run does). A kill between steps 2 and 3 leaves the new pair beside the earlier companion.
// When `stopping` says a stop is pending once the new files are in, step 4 is left to the next run's
// recovery (removing the earlier font data can take long: its blocks are freed), and a note says so.
std::vector<std::string> ReplaceOutputs(TFileSystem& fs, TOutputRun& run, bool sync,
                                        const std::function<bool()>& stopping = {});

// Cleans up after a run on the same outputs that was killed: completes its swap when the QX file is
// ready beside the new font data, else puts the earlier pair back, only ever from files of one run;
// then removes every file of a run on these outputs. Only while holding the job's lock (another live
// run's files look alike), and only files it can prove a run of this user made: anything else with a
// similar name is left alone and named in the notes it returns.
std::vector<std::string> RecoverOutputs(TFileSystem& fs, const std::filesystem::path& fnt,
                                        const std::filesystem::path& qx, bool sync);

// The same for a companion (a job file), while holding its lock (CompanionLockFile): a run's new file
// goes; its backup is put back when the name is missing, else goes. Only this user's regular files are
// touched; anything else is named in the notes.
std::vector<std::string> RecoverCompanion(TFileSystem& fs, const std::filesystem::path& file, bool sync);

// One job of a call, by its file names: the inputs it reads and the outputs it replaces (empty: a job
// that writes no pair), and the job file it saves, if any (the file behind a link at its name).
struct TJobFiles {
    std::string Qx, Fnt;       // the inputs
    std::string FntOut, QxOut; // the outputs
    std::string JobFile = {};  // --save-job's file
    bool WritesPair = true;    // else the outputs are named only (a dry run): no job replaces them
};

// What stops a call before any of its jobs runs: two jobs whose outputs are the same file, or whose job
// files are, the same job given twice, an input that is a file some job of the call replaces, or a job
// file to save that is one of its run's own files (an input, an output, the lock file, a temporary file's
// name). `First` and `Second` are the
// two jobs' QX files (the same for one job given twice), `Message` says the rest.
struct TJobConflict {
    std::string First, Second;
    std::string Message;
};

// Finds the first conflict among the jobs of a call: files are the same when their paths are, made
// absolute and normal, or (where the file system tells) when their folders are the same folder and their
// names the same, or when they are the same existing file (device and inode).
std::optional<TJobConflict> FindJobConflict(TFileSystem& fs, const std::vector<TJobFiles>& jobs);

} // namespace qx
