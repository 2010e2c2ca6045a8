// The machine's file system with standard C and C++ library calls only, for a platform that has no half
// of its own.
#include "FileSystem.h"

#include "FileSystemCommon.h"
#include "QxError.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>

namespace qx {

namespace {

using filesystem_detail::ListNames;
using filesystem_detail::ThrowNotRegular;
using filesystem_detail::ThrowWriteError;

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Refuses a name that exists and is no regular file (links are followed).
void CheckRegular(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto st = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
        ThrowNotRegular(file, std::filesystem::is_directory(st));
}

class TStdInputFile final : public TByteInput {
public:
    TStdInputFile(FilePtr file, std::uint64_t size, std::filesystem::path name)
        : file_(std::move(file)), size_(size), name_(std::move(name))
    {
    }

    std::uint64_t Size() const override { return size_; }
    const std::filesystem::path& Name() const override { return name_; }

    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
    {
        if (pos != next_) {
            // fseek takes a long; a position beyond it is reported as an I/O error.
            if (pos > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
                std::fseek(file_.get(), static_cast<long>(pos), SEEK_SET) != 0)
                ThrowLastIoError(name_);
            next_ = pos;
        }
        errno = 0;
        const std::size_t got = std::fread(dst, 1, n, file_.get());
        if (got < n && std::ferror(file_.get()))
            ThrowLastIoError(name_);
        next_ += got;
        return got;
    }

private:
    FilePtr file_;
    std::uint64_t size_;
    std::uint64_t next_ = 0;
    std::filesystem::path name_;
};

class TStdOutputFile final : public TByteOutput {
public:
    TStdOutputFile(FilePtr file, std::filesystem::path name) : file_(std::move(file)), name_(std::move(name)) {}

    void Write(const void* src, std::size_t n) override
    {
        errno = 0;
        if (std::fwrite(src, 1, n, file_.get()) != n)
            ThrowWriteError(name_);
    }

    void Close() override
    {
        errno = 0;
        const int rc = std::fflush(file_.get());
        std::FILE* f = file_.release();
        if (rc != 0) {
            std::fclose(f);
            ThrowWriteError(name_);
        }
        errno = 0;
        if (std::fclose(f) != 0)
            ThrowWriteError(name_);
    }

    const std::filesystem::path& Name() const override { return name_; }

    // The permission bits alone: the standard library knows no owner, group, ACL or extended attribute.
    std::vector<std::string> SetAttributes(const TFileAttributes& attributes) override
    {
        std::error_code ec;
        std::filesystem::permissions(name_, static_cast<std::filesystem::perms>(attributes.Mode & 07777),
                                     std::filesystem::perm_options::replace, ec);
        if (ec)
            return {"could not keep the permissions of " + name_.string() + ": " + ec.message()};
        return {};
    }

    // FIXME: the standard library cannot flush a file to the storage device: this hands the bytes to the
    // operating system, no further, so a power cut may still leave the outputs empty.
    void Sync() override
    {
        errno = 0;
        if (std::fflush(file_.get()) != 0)
            ThrowWriteError(name_);
    }

private:
    FilePtr file_;
    std::filesystem::path name_;
};

// The lock file, open while the "lock" is held.
class THeldFile final : public TFileLock {
public:
    explicit THeldFile(FilePtr file) : file_(std::move(file)) {}

private:
    FilePtr file_;
};

// FIXME: what the standard library has no call for is left undone: a directory's entries are not flushed
// (SyncDirectory), a replaced output keeps the permission bits of the file it replaces but not its owner,
// group, ACL or extended attributes (Attributes), and interrupts end the process at once (CatchInterrupts).
class TRealFileSystem final : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& file) override
    {
        std::error_code ec;
        return std::filesystem::exists(file, ec);
    }

    TFileKind Kind(const std::filesystem::path& file) override
    {
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(file, ec);
        if (ec || !std::filesystem::exists(st))
            return std::filesystem::is_symlink(st) ? TFileKind::Link : TFileKind::Missing;
        if (std::filesystem::is_regular_file(st))
            return TFileKind::Regular;
        if (std::filesystem::is_directory(st))
            return TFileKind::Directory;
        if (std::filesystem::is_symlink(st))
            return TFileKind::Link;
        return TFileKind::Other;
    }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        CheckRegular(file);
        errno = 0;
        FilePtr f(std::fopen(file.string().c_str(), "rb"));
        if (!f)
            ThrowLastIoError(file);
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(file, ec);
        if (ec)
            ThrowIoError(ec, file);
        return std::make_unique<TStdInputFile>(std::move(f), size, file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        CheckRegular(file);
        errno = 0;
        // "x": create only if nothing of that name exists, links included.
        FilePtr f(std::fopen(file.string().c_str(), "wbx"));
        if (!f)
            ThrowLastIoError(file);
        return std::make_unique<TStdOutputFile>(std::move(f), file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (ec)
            ThrowIoError(ec, to);
    }

    std::error_code Remove(const std::filesystem::path& file) noexcept override
    {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return ec;
    }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        std::error_code ec;
        std::filesystem::create_hard_link(from, to, ec);
        if (ec)
            ThrowIoError(ec, to);
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override { return ListNames(dir); }

    std::optional<TFileAttributes> Attributes(const std::filesystem::path& file) override
    {
        std::error_code ec;
        const auto st = std::filesystem::symlink_status(file, ec);
        if (ec || !std::filesystem::is_regular_file(st))
            return std::nullopt;
        TFileAttributes attributes;
        attributes.Mode = static_cast<std::uint32_t>(st.permissions()) & 07777;
        return attributes;
    }

    // The standard library knows no device or inode: the size and the modification time tell alone.
    std::optional<TFileIdentity> Identity(const std::filesystem::path& file) override
    {
        std::error_code ec;
        const std::uint64_t size = std::filesystem::file_size(file, ec);
        if (ec)
            return std::nullopt;
        const auto modified = std::filesystem::last_write_time(file, ec);
        if (ec)
            return std::nullopt;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch());
        return TFileIdentity{0, 0, size, static_cast<std::int64_t>(ns.count())};
    }

    // FIXME: the standard library has no lock between processes: the lock file is made and held open as
    // on other platforms, but two runs on one job do not take turns, and `wait` never waits.
    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool, const std::function<void()>&) override
    {
        CheckRegular(file);
        errno = 0;
        FilePtr f(std::fopen(file.string().c_str(), "ab"));
        if (!f)
            ThrowLastIoError(file);
        return std::make_unique<THeldFile>(std::move(f));
    }
};

} // namespace

TFileSystem& RealFileSystem()
{
    static TRealFileSystem fs;
    return fs;
}

std::uint64_t CopyInKernel(TByteInput&, std::uint64_t, TByteOutput&, std::uint64_t) noexcept { return 0; }

// The standard library cannot tell a closed standard stream from an open one.
bool HoldStandardStreams() { return false; }

void IgnoreBrokenPipe() {}

std::optional<int> TerminalColumns(int) { return std::nullopt; }

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) : values_(filesystem_detail::ArgumentsAsGiven(argc, argv))
{
    for (std::string& v : values_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

std::string PathText(const std::filesystem::path& file) { return file.string(); }

} // namespace qx
