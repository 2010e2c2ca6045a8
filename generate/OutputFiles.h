#pragma once

#include "formats/FileSystem.h"

#include <filesystem>
#include <memory>

namespace qx {

// A new file with a unique name beside `target`, created exclusively. Removed on destruction unless it
// has been moved into place.
class TTempOutput {
public:
    TTempOutput(TFileSystem& fs, const std::filesystem::path& target);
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

// Moves two complete temporary files over their targets. If the second move fails, the first target
// gets back what it held, so the pair on disk is the old one or the new one, never a mix.
void ReplaceOutputs(TFileSystem& fs, TTempOutput& first, TTempOutput& second);

} // namespace qx
