#pragma once

#include "formats/FileSystem.h"

#include <filesystem>
#include <memory>

namespace qx {

// A new file with a unique name beside `target` (`<target>.tmp-` and 12 hex digits), created
// exclusively, so never through a link planted under its name. With `sync`, closing it first flushes it
// to the storage device. Removed on destruction unless it has been moved into place.
class TTempOutput {
public:
    TTempOutput(TFileSystem& fs, const std::filesystem::path& target, bool sync);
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

// Whether `name` (a file name, no directory) is one this job's outputs use for their temporary
// files and backups: `<target>.tmp-` or `<target>.old-` and 12 hex digits.
bool IsLeftoverName(const std::string& name, const std::filesystem::path& target);

// Puts two complete temporary files, font data then QX, over their targets, so that the two names
// never hold files of two runs, not even after a kill or a power cut:
//  1. the font data target gets a second name (a backup, by a hard link), the QX target is moved
//     aside; with `sync`, the directory is flushed;
//  2. the font data goes in (flush), then the QX (flush);
//  3. the backups go.
// Until step 2 ends the QX name is missing: a reader sees the earlier pair, one name missing, or the
// new pair. If a step fails, what was done is undone and the earlier pair is back. (On a file system
// without hard links the font data has no backup: a failure after it went in leaves the earlier QX file
// alone, its font data gone.)
void ReplaceOutputs(TFileSystem& fs, TTempOutput& fnt, TTempOutput& qx, bool sync);

// Cleans up after a run on the same outputs that was killed: completes its swap when the QX file is
// ready beside the new font data, else puts the earlier pair back; then removes every temporary file
// and backup of these outputs. Only while holding the job's lock: another live run's files look alike.
void RecoverOutputs(TFileSystem& fs, const std::filesystem::path& fnt, const std::filesystem::path& qx, bool sync);

} // namespace qx
