/*
 * Keeps each file as a shared byte buffer under its path string and serves the file system
 * interface from that map. Operations that can fail go through one shared counter before they
 * touch the map, and open outputs point back to the file system so that their writes, flushes and
 * closes count in the same sequence. Readers get a copy of the bytes, while writers append to the
 * stored buffer itself.
 */
#pragma once

#include "formats/FileSystem.h"
#include "formats/QxError.h"

#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace qx::fuzz {

// A file system held in memory, one directory deep. One chosen operation that can fail (open, create,
// write, close, flush, rename, link, list, lock; counted from 1) fails with an I/O error, so every
// failure path of the job on files can be reached from a fuzz input. Locks are always free, but their
// files are made as on disk.
class TMemoryFileSystem final : public TFileSystem {
public:
    using TBytes = std::vector<std::uint8_t>;

    // From now on, the k-th operation that can fail fails (0: none).
    void FailAt(int k)
    {
        failAt_ = k;
        // Counting restarts here, so files put in place earlier don't shift k. A k larger than the
        // number of operations that follow makes none of them fail.
        count_ = 0;
        failed_ = false;
    }

    // Not counted. An existing name gets a new buffer, so another name linked to the old one keeps
    // the old bytes.
    void Put(const std::string& name, TBytes bytes) { files_[name] = std::make_shared<TBytes>(std::move(bytes)); }
    // The pointers lead to the live buffers: to compare states before and after a run, copy the
    // bytes, not just the map.
    const std::map<std::string, std::shared_ptr<TBytes>>& Files() const { return files_; }
    // Tells an injected failure from an error the job raised for its own reasons.
    bool Failed() const { return failed_; }

    // Names match as exact strings, with no path normalization. Queries like this one are not
    // counted.
    bool Exists(const std::filesystem::path& file) override { return files_.count(file.string()) != 0; }
    TFileKind Kind(const std::filesystem::path& file) override
    {
        return Exists(file) ? TFileKind::Regular : TFileKind::Missing;
    }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        Step(file);
        const auto it = files_.find(file.string());
        if (it == files_.end())
            throw QxError(IoErrorMessage(std::make_error_code(std::errc::no_such_file_or_directory)), file);
        // The copy keeps a reader's bytes fixed even if the file is later written, replaced or
        // removed.
        return std::make_unique<TInput>(std::make_shared<TBytes>(*it->second), file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        Step(file);
        if (Exists(file))
            ThrowIoError(std::make_error_code(std::errc::file_exists), file);
        auto bytes = std::make_shared<TBytes>();
        // The map and the output share the buffer, so written bytes show in the file before Close.
        files_[file.string()] = bytes;
        return std::make_unique<TOutput>(*this, bytes, file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Step(to);
        const auto it = files_.find(from.string());
        if (it == files_.end())
            throw QxError(IoErrorMessage(std::make_error_code(std::errc::no_such_file_or_directory)), to);
        auto bytes = it->second;
        // Erasing before the assignment keeps a file renamed to itself; the other order would
        // delete it. An existing target is replaced.
        files_.erase(it);
        files_[to.string()] = bytes;
    }

    std::error_code Remove(const std::filesystem::path& file) noexcept override
    {
        // Not counted, since a throw from this noexcept method would end the process. A missing
        // name also counts as success.
        files_.erase(file.string());
        return {};
    }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Step(to);
        const auto it = files_.find(from.string());
        if (it == files_.end())
            throw QxError(IoErrorMessage(std::make_error_code(std::errc::no_such_file_or_directory)), to);
        if (Exists(to))
            ThrowIoError(std::make_error_code(std::errc::file_exists), to);
        files_[to.string()] = it->second; // one file, two names
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override
    {
        Step(dir);
        std::vector<std::string> names;
        // The parent must equal `dir` exactly: "out/a" is listed for "out", and a bare "a" for the
        // empty path.
        for (const auto& [name, bytes] : files_)
            if (std::filesystem::path(name).parent_path() == dir)
                names.push_back(std::filesystem::path(name).filename().string());
        return names;
    }

    void SyncDirectory(const std::filesystem::path& dir) override { Step(dir); }

    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool, const std::function<void()>&) override
    {
        Step(file);
        // Created only after the step passed, so a failed lock leaves no new file; an existing
        // file keeps its bytes.
        if (!Exists(file))
            files_[file.string()] = std::make_shared<TBytes>();
        return std::make_unique<TFileLock>();
    }

private:
    class TInput final : public TByteInput {
    public:
        TInput(std::shared_ptr<TBytes> bytes, std::filesystem::path name)
            : bytes_(std::move(bytes)), mem_(bytes_->data(), bytes_->size(), name), name_(std::move(name))
        {
        }
        std::uint64_t Size() const override { return mem_.Size(); }
        std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override { return mem_.ReadAt(pos, dst, n); }
        const std::filesystem::path& Name() const override { return name_; }

    private:
        // Must be declared before mem_, which is initialized from this buffer's pointer and size.
        std::shared_ptr<TBytes> bytes_;
        TMemoryInput mem_;
        std::filesystem::path name_;
    };

    class TOutput final : public TByteOutput {
    public:
        TOutput(TMemoryFileSystem& fs, std::shared_ptr<TBytes> bytes, std::filesystem::path name)
            : fs_(fs), bytes_(std::move(bytes)), name_(std::move(name))
        {
        }
        void Write(const void* src, std::size_t n) override
        {
            // Counted before the append, so a failed write adds none of its bytes.
            fs_.Step(name_);
            const auto* p = static_cast<const std::uint8_t*>(src);
            bytes_->insert(bytes_->end(), p, p + n);
        }
        void Close() override { fs_.Step(name_); }
        void Sync() override { fs_.Step(name_); }
        const std::filesystem::path& Name() const override { return name_; }

    private:
        // The file system must outlive its outputs and stay at the same address while they are
        // open.
        TMemoryFileSystem& fs_;
        std::shared_ptr<TBytes> bytes_;
        std::filesystem::path name_;
    };

    void Step(const std::filesystem::path& file)
    {
        // With failAt_ 3, calls 1 and 2 pass, call 3 throws and call 4 passes again, so cleanup
        // after the failure can succeed. The count is at least 1 here, so 0 never matches.
        if (++count_ == failAt_) {
            failed_ = true;
            throw QxError(IoErrorMessage(std::make_error_code(std::errc::io_error)), file,
                          std::make_error_code(std::errc::io_error));
        }
    }

    std::map<std::string, std::shared_ptr<TBytes>> files_;
    int failAt_ = 0;
    int count_ = 0;
    bool failed_ = false;
};

} // namespace qx::fuzz
