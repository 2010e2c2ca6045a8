// The machine's file system on POSIX systems: descriptors, flock, signals.
#include "FileSystem.h"

#include "FileSystemCommon.h"
#include "QxError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

using filesystem_detail::ListNames;
using filesystem_detail::ThrowNotRegular;
using filesystem_detail::ThrowWriteError;

// An open descriptor, closed once.
class TDescriptor {
public:
    explicit TDescriptor(int fd) : fd_(fd) {}
    TDescriptor(TDescriptor&& other) noexcept : fd_(other.Release()) {}
    ~TDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    TDescriptor& operator=(TDescriptor&&) = delete;
    int Get() const noexcept { return fd_; }
    int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens without blocking (a FIFO or a device never holds us up), then refuses anything that is not a
// regular file, and only then lets reads and writes block as usual.
TDescriptor OpenRegular(const std::filesystem::path& file, int flags, struct stat& st)
{
    errno = 0;
    TDescriptor fd(::open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        ThrowLastIoError(file);
    if (::fstat(fd.Get(), &st) != 0)
        ThrowLastIoError(file);
    if (!S_ISREG(st.st_mode))
        ThrowNotRegular(file, S_ISDIR(st.st_mode));
    const int fl = ::fcntl(fd.Get(), F_GETFL);
    if (fl < 0 || ::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
        ThrowLastIoError(file);
    return fd;
}

TFileIdentity IdentityOf(const struct stat& st)
{
    return TFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                         static_cast<std::uint64_t>(st.st_size),
                         std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

class TPosixInputFile final : public TByteInput {
public:
    TPosixInputFile(TDescriptor fd, std::uint64_t size, std::filesystem::path name)
        : fd_(fd.Release()), size_(size), name_(std::move(name))
    {
    }

    std::uint64_t Size() const override { return size_; }
    const std::filesystem::path& Name() const override { return name_; }
    int NativeHandle() const override { return fd_.Get(); }
    std::optional<TFileIdentity> Identity() const override
    {
        struct stat st {};
        if (::fstat(fd_.Get(), &st) != 0)
            return std::nullopt;
        return IdentityOf(st);
    }

    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
    {
        auto* p = static_cast<std::uint8_t*>(dst);
        std::size_t got = 0;
        while (got < n) {
            if (pos + got > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
                ThrowIoError(std::make_error_code(std::errc::value_too_large), name_);
            const ssize_t r = ::pread(fd_.Get(), p + got, n - got, static_cast<off_t>(pos + got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ThrowLastIoError(name_);
            }
            if (r == 0)
                break; // the end of the file
            got += static_cast<std::size_t>(r);
        }
        return got;
    }

private:
    TDescriptor fd_;
    std::uint64_t size_;
    std::filesystem::path name_;
};

class TPosixOutputFile final : public TByteOutput {
public:
    TPosixOutputFile(TDescriptor fd, std::filesystem::path name) : fd_(fd.Release()), name_(std::move(name)) {}

    void Write(const void* src, std::size_t n) override
    {
        const auto* p = static_cast<const std::uint8_t*>(src);
        while (n > 0) {
            errno = 0;
            const ssize_t r = ::write(fd_.Get(), p, n);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                ThrowWriteError(name_);
            p += r;
            n -= static_cast<std::size_t>(r);
        }
    }

    void Close() override
    {
        errno = 0;
        if (::close(fd_.Release()) != 0 && errno != EINTR)
            ThrowWriteError(name_);
    }

    const std::filesystem::path& Name() const override { return name_; }
    int NativeHandle() const override { return fd_.Get(); }

    void Sync() override
    {
        errno = 0;
        if (::fsync(fd_.Get()) != 0)
            ThrowWriteError(name_);
    }

    void SetAttributes(const TFileAttributes& attributes) override
    {
        // The owner first: changing it clears the set-id bits. Only root may give a file away; anyone
        // may give it a group they belong to; what the process may not do is left as it is.
        if (attributes.Owner >= 0 && attributes.Group >= 0) {
            const auto uid = static_cast<uid_t>(attributes.Owner);
            const auto gid = static_cast<gid_t>(attributes.Group);
            if (::fchown(fd_.Get(), uid, gid) != 0)
                (void)::fchown(fd_.Get(), static_cast<uid_t>(-1), gid);
        }
        if (::fchmod(fd_.Get(), static_cast<mode_t>(attributes.Mode & 07777)) != 0)
            ThrowLastIoError(name_);
    }

private:
    TDescriptor fd_;
    std::filesystem::path name_;
};

class TPosixLock final : public TFileLock {
public:
    explicit TPosixLock(TDescriptor fd) : fd_(std::move(fd)) {}

private:
    TDescriptor fd_; // closing it lets the lock go
};

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t PendingSignal = 0;

extern "C" void RecordInterrupt(int signal)
{
    if (PendingSignal == 0)
        PendingSignal = signal;
}

class TPosixInterrupts final : public TInterruptScope {
public:
    TPosixInterrupts()
    {
        PendingSignal = 0;
        struct sigaction action {};
        action.sa_handler = RecordInterrupt;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int s : InterruptSignals)
            sigaddset(&action.sa_mask, s);
        for (std::size_t k = 0; k < std::size(InterruptSignals); ++k) {
            struct sigaction& old = saved_[k];
            if (::sigaction(InterruptSignals[k], nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
                continue;
            installed_[k] = ::sigaction(InterruptSignals[k], &action, nullptr) == 0;
        }
    }

    ~TPosixInterrupts() override
    {
        for (std::size_t k = 0; k < std::size(InterruptSignals); ++k)
            if (installed_[k])
                ::sigaction(InterruptSignals[k], &saved_[k], nullptr);
        if (const int signal = PendingSignal; signal != 0) {
            PendingSignal = 0;
            std::raise(signal);
        }
    }

    int Pending() const override { return PendingSignal; }

private:
    struct sigaction saved_[std::size(InterruptSignals)]{};
    bool installed_[std::size(InterruptSignals)] = {};
};

class TRealFileSystem final : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& file) override
    {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0;
    }

    TFileKind Kind(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0)
            return TFileKind::Missing;
        if (S_ISREG(st.st_mode))
            return TFileKind::Regular;
        if (S_ISDIR(st.st_mode))
            return TFileKind::Directory;
        if (S_ISLNK(st.st_mode))
            return TFileKind::Link;
        return TFileKind::Other;
    }

    // Links to regular files are followed: an input may be a link.
    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        struct stat st {};
        TDescriptor fd = OpenRegular(file, O_RDONLY, st);
        return std::make_unique<TPosixInputFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size), file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        // O_EXCL: create only if nothing of that name exists, links included.
        struct stat st {};
        TDescriptor fd = OpenRegular(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st);
        return std::make_unique<TPosixOutputFile>(std::move(fd), file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        errno = 0;
        if (::rename(from.c_str(), to.c_str()) != 0)
            ThrowLastIoError(to);
    }

    void Remove(const std::filesystem::path& file) noexcept override { ::unlink(file.c_str()); }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        errno = 0;
        if (::link(from.c_str(), to.c_str()) != 0)
            ThrowLastIoError(to);
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override { return ListNames(dir); }

    std::optional<TFileAttributes> Attributes(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        return TFileAttributes{static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
    }

    std::optional<TFileIdentity> Identity(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0)
            return std::nullopt;
        return IdentityOf(st);
    }

    void SyncDirectory(const std::filesystem::path& dir) override
    {
        const std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
        errno = 0;
        TDescriptor fd(::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.Get() < 0)
            ThrowLastIoError(where);
        // Some file systems cannot flush a directory and say so; they have nothing to flush.
        if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
            ThrowLastIoError(where);
    }

    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        errno = 0;
        int raw = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        const int err = errno;
        if (raw < 0 && err == EACCES) // a lock file of another user's: reading is enough to lock
            raw = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        TDescriptor fd(raw);
        if (fd.Get() < 0)
            ThrowIoError(std::error_code(err != 0 ? err : EIO, std::generic_category()), file);
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0)
            ThrowLastIoError(file);
        if (!S_ISREG(st.st_mode))
            ThrowNotRegular(file, S_ISDIR(st.st_mode));
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                ThrowLastIoError(file);
            if (!wait)
                throw QxLockBusy("another run on this job holds its lock", file,
                                 std::make_error_code(std::errc::resource_unavailable_try_again));
            if (onWaiting)
                onWaiting();
            int rc = 0;
            while ((rc = ::flock(fd.Get(), LOCK_EX)) != 0 && errno == EINTR) {
            }
            if (rc != 0)
                ThrowLastIoError(file);
        }
        return std::make_unique<TPosixLock>(std::move(fd));
    }

    std::unique_ptr<TInterruptScope> CatchInterrupts() override { return std::make_unique<TPosixInterrupts>(); }
};

} // namespace

TFileSystem& RealFileSystem()
{
    static TRealFileSystem fs;
    return fs;
}

#if defined(__linux__)

std::uint64_t CopyInKernel(TByteInput& in, std::uint64_t pos, TByteOutput& out, std::uint64_t n) noexcept
{
    const int from = in.NativeHandle();
    const int to = out.NativeHandle();
    if (from < 0 || to < 0)
        return 0;
    constexpr std::uint64_t maxCall = std::uint64_t{1} << 30;
    std::uint64_t done = 0;
    while (done < n) {
        if (pos + done > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
            break;
        auto offset = static_cast<off_t>(pos + done);
        // The output's own offset moves on, as with write().
        const ssize_t r =
            ::copy_file_range(from, &offset, to, nullptr, static_cast<std::size_t>(std::min(n - done, maxCall)), 0);
        if (r < 0 && errno == EINTR)
            continue;
        // EXDEV, ENOSYS, EINVAL, EOPNOTSUPP (no copy between these files here), the end of the file, or
        // a real failure: reads and writes take over and report it as they would.
        if (r <= 0)
            break;
        done += static_cast<std::uint64_t>(r);
    }
    return done;
}

#else

std::uint64_t CopyInKernel(TByteInput&, std::uint64_t, TByteOutput&, std::uint64_t) noexcept { return 0; }

#endif

bool HoldStandardStreams()
{
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            stdoutClosed = true;
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held != fd && held >= 0)
            ::close(held);
    }
    return stdoutClosed;
}

void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

} // namespace qx
