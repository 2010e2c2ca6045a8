#pragma once

#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "generate/OutputFiles.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qx::test {

// Passes every operation to a real file system, and makes chosen ones fail the way the machine would:
//  - outputs that take only so many bytes each (a full disk: the part that fits is written);
//  - file creation refused with a chosen error;
//  - the first rename onto a chosen name refused;
//  - removing a file refused (the name stays);
//  - or simply the k-th operation that can fail (open, create, write, close, flush, rename, link, list,
//    lock, attributes), counted from 1.
// It can also stop dead, as a killed process does: after the k-th change to the disk (the operations
// above and removals) nothing more happens at all, cleanup included. And it records the changes it
// passes on, in order, as "create NAME", "rename FROM TO", "exchange FROM TO", "link FROM TO",
// "remove NAME", "sync NAME", "syncdir" (file names without their directory). A run's own file stands for
// its output where a name prefix is given: "job_t.fnt" takes in the run's new font data file and its
// backup.
class TFaultFileSystem final : public TFileSystem {
public:
    explicit TFaultFileSystem(TFileSystem& real = RealFileSystem()) : real_(real) {}

    // Files whose name begins with `prefix` take at most `bytesPerFile` bytes.
    void LimitOutputs(std::size_t bytesPerFile, std::string prefix = "")
    {
        outputLimit_ = bytesPerFile;
        limitPrefix_ = std::move(prefix);
    }
    // Creating a file whose name begins with `prefix` fails with `error`.
    void FailCreate(std::errc error, std::string prefix = "")
    {
        createError_ = error;
        createPrefix_ = std::move(prefix);
    }
    void FailRenameOnto(std::string fileName, std::errc error = std::errc::io_error)
    {
        renameOnto_ = std::move(fileName);
        renameError_ = error;
    }
    // Removing a file whose name begins with `prefix` fails with `error`, and the file stays.
    void FailRemove(std::string prefix, std::errc error = std::errc::io_error)
    {
        removePrefix_ = std::move(prefix);
        removeError_ = error;
    }
    void FailOperation(int k, std::errc error = std::errc::io_error)
    {
        failAt_ = k;
        failError_ = error;
    }

    // Passes exchanges of names on to the real file system; until then it has none, as some file systems
    // have none, and runs rename instead. A failed exchange (the k-th operation, or one the real file
    // system refuses) changes nothing.
    void AllowExchange() { exchange_ = true; }

    // After `changes` changes to the disk, nothing more happens (0: never).
    void StopDeadAfter(int changes)
    {
        stopAfter_ = changes;
        changes_ = 0;
    }
    bool Stopped() const { return stopAfter_ > 0 && changes_ >= stopAfter_; }

    // Operations that could have failed so far.
    int Operations() const { return count_; }
    // Changes to the disk so far, and their record.
    int Changes() const { return changes_; }
    const std::vector<std::string>& Log() const { return log_; }

    bool Exists(const std::filesystem::path& file) override { return real_.Exists(file); }
    TFileKind Kind(const std::filesystem::path& file) override { return real_.Kind(file); }
    std::optional<TFileAttributes> Attributes(const std::filesystem::path& file) override
    {
        return real_.Attributes(file);
    }
    std::int64_t CurrentUser() override { return real_.CurrentUser(); }
    bool StickyFolder(const std::filesystem::path& dir) override { return real_.StickyFolder(dir); }
    bool SharedFolder(const std::filesystem::path& dir) override { return real_.SharedFolder(dir); }
    std::optional<std::int64_t> Owner(const std::filesystem::path& f) override { return real_.Owner(f); }
    std::optional<TFileIdentity> Identity(const std::filesystem::path& file) override { return real_.Identity(file); }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        Step(file);
        return real_.OpenRead(file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        Step(file);
        if (createError_ && StartsWith(file, createPrefix_))
            ThrowIoError(std::make_error_code(*createError_), file);
        Change("create " + file.filename().string());
        auto out = real_.CreateExclusive(file);
        if (outputLimit_ && StartsWith(file, limitPrefix_))
            return std::make_unique<TOutput>(*this, std::move(out), *outputLimit_);
        return std::make_unique<TOutput>(*this, std::move(out), std::nullopt);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Step(to);
        if (renameOnto_ && to.filename() == *renameOnto_) {
            renameOnto_.reset();
            ThrowIoError(std::make_error_code(renameError_), to);
        }
        Change("rename " + from.filename().string() + " " + to.filename().string());
        real_.Rename(from, to);
    }

    bool Exchange(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (!exchange_)
            return false;
        if (Stopped())
            throw QxError("stopped dead", to);
        if (++count_ == failAt_ || !real_.Exchange(from, to))
            return false;
        ++changes_; // made: it counts towards stopping dead after it
        log_.push_back("exchange " + from.filename().string() + " " + to.filename().string());
        return true;
    }

    std::error_code Remove(const std::filesystem::path& file) noexcept override
    {
        if (Stopped())
            return std::make_error_code(std::errc::interrupted);
        if (real_.Kind(file) == TFileKind::Missing)
            return {}; // nothing changes
        if (removePrefix_ && StartsWith(file, *removePrefix_))
            return std::make_error_code(removeError_);
        ++changes_;
        log_.push_back("remove " + file.filename().string());
        return real_.Remove(file);
    }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        Step(to);
        Change("link " + from.filename().string() + " " + to.filename().string());
        real_.Link(from, to);
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override
    {
        Step(dir);
        return real_.List(dir);
    }

    void SyncDirectory(const std::filesystem::path& dir) override
    {
        Step(dir);
        Change("syncdir");
        real_.SyncDirectory(dir);
    }

    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        Step(file);
        return real_.Lock(file, wait, onWaiting);
    }

    std::unique_ptr<TFileLock> LockShared(const std::filesystem::path& file) override
    {
        Step(file);
        return real_.LockShared(file);
    }

private:
    class TOutput final : public TByteOutput {
    public:
        TOutput(TFaultFileSystem& fs, std::unique_ptr<TByteOutput> real, std::optional<std::size_t> limit)
            : fs_(fs), real_(std::move(real)), limit_(limit)
        {
        }

        void Write(const void* src, std::size_t n) override
        {
            fs_.Step(Name());
            fs_.Change("");
            if (limit_ && written_ + n > *limit_) {
                const std::size_t fits = *limit_ - written_;
                real_->Write(src, fits);
                written_ += fits;
                ThrowIoError(std::make_error_code(std::errc::no_space_on_device), Name());
            }
            real_->Write(src, n);
            written_ += n;
        }
        void Close() override
        {
            fs_.Step(Name());
            fs_.Change("");
            real_->Close();
        }
        void Sync() override
        {
            fs_.Step(Name());
            fs_.Change("sync " + Name().filename().string());
            real_->Sync();
        }
        std::vector<std::string> SetAttributes(const TFileAttributes& attributes) override
        {
            fs_.Step(Name());
            fs_.Change("");
            return real_->SetAttributes(attributes);
        }
        const std::filesystem::path& Name() const override { return real_->Name(); }

    private:
        TFaultFileSystem& fs_;
        std::unique_ptr<TByteOutput> real_;
        std::optional<std::size_t> limit_;
        std::size_t written_ = 0;
    };

    static bool StartsWith(const std::filesystem::path& file, const std::string& prefix)
    {
        const std::string name = file.filename().string();
        if (!prefix.empty() && IsRunFileOf(name, file.parent_path() / prefix))
            return true;
        return name.compare(0, prefix.size(), prefix) == 0;
    }

    void Step(const std::filesystem::path& file)
    {
        if (Stopped())
            throw QxError("stopped dead", file);
        if (++count_ == failAt_)
            ThrowIoError(std::make_error_code(failError_), file);
    }

    // One change to the disk, about to be made; an empty `what` is not recorded (writes, closes).
    void Change(const std::string& what)
    {
        if (Stopped())
            throw QxError("stopped dead");
        ++changes_;
        if (!what.empty())
            log_.push_back(what);
    }

    TFileSystem& real_;
    std::optional<std::size_t> outputLimit_;
    std::string limitPrefix_;
    std::optional<std::errc> createError_;
    std::string createPrefix_;
    std::optional<std::string> removePrefix_;
    std::errc removeError_ = std::errc::io_error;
    std::optional<std::string> renameOnto_;
    std::errc renameError_ = std::errc::io_error;
    bool exchange_ = false;
    int failAt_ = 0;
    std::errc failError_ = std::errc::io_error;
    int count_ = 0;
    int stopAfter_ = 0;
    int changes_ = 0;
    std::vector<std::string> log_;
};

} // namespace qx::test
