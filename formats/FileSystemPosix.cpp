// The machine's file system on POSIX systems: descriptors, flock, signals.
#include "FileSystem.h"

#include "FileSystemCommon.h"
#include "QxError.h"
#include "Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#define QX_HAVE_XATTR 1
#include <sys/random.h>
#include <sys/xattr.h>
#else
#define QX_HAVE_XATTR 0
#endif

namespace qx {

namespace {

using filesystem_detail::ListNames;
using filesystem_detail::ThrowNotRegular;
using filesystem_detail::ThrowWriteError;
using filesystem_detail::TSharedInterruptScope;

#if QX_HAVE_XATTR
// A file's access control list is the extended attribute AccessAclAttribute: a 4-byte version, then an
// 8-byte entry each (a 2-byte tag, 2 bytes of permissions, a 4-byte user or group id), little-endian. The
// entries of the owner, the owning group and the others are what the mode bits say.
constexpr const char* AccessAclAttribute = "system.posix_acl_access";
constexpr std::uint32_t AclVersion = 2;
constexpr std::size_t AclHeaderBytes = 4;
constexpr std::size_t AclEntryBytes = 8;
constexpr std::uint32_t AclOwner = 0x01;
constexpr std::uint32_t AclOwningGroup = 0x04;
constexpr std::uint32_t AclOthers = 0x20;

// The `bytes`-byte little-endian number at `at` of `data`.
std::uint32_t LittleEndian(const std::string& data, std::size_t at, std::size_t bytes)
{
    std::uint32_t n = 0;
    for (std::size_t k = bytes; k-- > 0;)
        n = n << 8 | static_cast<std::uint8_t>(data[at + k]);
    return n;
}
#endif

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

// A path for the *at calls. A path longer than the platform's limit still works when its folder's path
// fits: the folder is opened first and the file named in it, so a run's own files, whose names are
// longer than short output names, fit wherever the outputs fit.
class TAt {
public:
    explicit TAt(const std::filesystem::path& file) : name_(file.native())
    {
        if (file.native().size() < PATH_MAX || !file.has_parent_path())
            return;
#ifdef O_PATH
        const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        const int fd = ::open(file.parent_path().c_str(), flags);
        if (fd < 0)
            return; // the call on the whole path says why
        dir_ = fd;
        name_ = file.filename().native();
    }
    ~TAt()
    {
        if (dir_ != AT_FDCWD)
            ::close(dir_);
    }
    TAt(const TAt&) = delete;
    TAt& operator=(const TAt&) = delete;

    int Dir() const { return dir_; }
    const char* Name() const { return name_.c_str(); }

private:
    int dir_ = AT_FDCWD;
    std::string name_;
};

bool StatAt(const std::filesystem::path& file, struct stat& st, bool follow)
{
    const TAt at(file);
    return ::fstatat(at.Dir(), at.Name(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens without blocking (a FIFO or a device never holds us up), then refuses anything that is not a
// regular file, and only then lets reads and writes block as usual. A file it created itself (O_EXCL)
// goes again when a step after its creation fails.
TDescriptor OpenRegular(const std::filesystem::path& file, int flags, struct stat& st, const char* action)
{
    const TAt at(file);
    errno = 0;
    TDescriptor fd(::openat(at.Dir(), at.Name(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        ThrowLastIoError(file, action);
    try {
        if (::fstat(fd.Get(), &st) != 0)
            ThrowLastIoError(file, action);
        if (!S_ISREG(st.st_mode))
            ThrowNotRegular(file, S_ISDIR(st.st_mode));
        const int fl = ::fcntl(fd.Get(), F_GETFL);
        if (fl < 0 || ::fcntl(fd.Get(), F_SETFL, fl & ~O_NONBLOCK) != 0)
            ThrowLastIoError(file, action);
    } catch (...) {
        if ((flags & O_EXCL) != 0)
            ::unlinkat(at.Dir(), at.Name(), 0);
        throw;
    }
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
                ThrowIoError(std::make_error_code(std::errc::value_too_large), name_, "cannot read");
            const ssize_t r = ::pread(fd_.Get(), p + got, n - got, static_cast<off_t>(pos + got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ThrowLastIoError(name_, "cannot read");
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

std::string Shown(const std::filesystem::path& file) { return EscapeControls(file.string()); }

// A flush of a large file goes in steps of this size: short enough on a slow device for a stop to be
// seen between two of them at once, long enough that the calls cost nothing beside the writing.
constexpr std::uint64_t FlushStepBytes = std::uint64_t{8} << 20;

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

    // The data goes to the device a step at a time, waiting for each, with the stop check between; the
    // final fsync then has only what is left (the last steps written back, the file's size) to do.
    void Sync() override
    {
#if defined(__linux__)
        struct stat st {};
        if (::fstat(fd_.Get(), &st) == 0 && st.st_size > 0) {
            const auto size = static_cast<std::uint64_t>(st.st_size);
            for (std::uint64_t at = waited_; at < size; at += FlushStepBytes) {
                if (stop_)
                    stop_();
                FlushRange(at, std::min(FlushStepBytes, size - at), WaitAndWrite);
            }
            waited_ = size;
        }
#endif
        if (stop_)
            stop_();
        errno = 0;
        if (::fsync(fd_.Get()) != 0)
            ThrowWriteError(name_, "cannot flush");
    }

    // While the file is written: each step written starts going to the device, and the one before it is
    // waited for, so that no more than two steps are ever waiting to be flushed.
    void WriteBack([[maybe_unused]] std::uint64_t bytes) override
    {
#if defined(__linux__)
        if (bytes < started_ + FlushStepBytes)
            return;
        if (started_ > waited_) {
            FlushRange(waited_, started_ - waited_, WaitAndWrite);
            waited_ = started_;
        }
        FlushRange(started_, bytes - started_, SYNC_FILE_RANGE_WRITE);
        started_ = bytes;
#endif
    }

    void SetStopCheck(const std::function<void()>& check) override { stop_ = check; }

    std::vector<std::string> SetAttributes(const TFileAttributes& attributes) override
    {
        // The owner first: changing it clears the set-id bits. Only root may give a file away; anyone
        // may give it a group they belong to; what the process may not do is left as it is.
        if (attributes.Owner >= 0 && attributes.Group >= 0) {
            const auto uid = static_cast<uid_t>(attributes.Owner);
            const auto gid = static_cast<gid_t>(attributes.Group);
            if (::fchown(fd_.Get(), uid, gid) != 0)
                (void)::fchown(fd_.Get(), static_cast<uid_t>(-1), gid);
        }
        errno = 0;
        if (::fchmod(fd_.Get(), static_cast<mode_t>(attributes.Mode & 07777)) != 0)
            ThrowLastIoError(name_, "cannot set the permissions of");
        std::vector<std::string> notes;
        SetAcl(attributes.Acl, notes);
        SetExtended(attributes.Extended, notes);
        return notes;
    }

private:
    // After the mode: the list's mask entry becomes the group bits.
    void SetAcl(const std::string& copy, std::vector<std::string>& notes)
    {
        if (copy.empty())
            return;
#if QX_HAVE_XATTR
        if (::fsetxattr(fd_.Get(), AccessAclAttribute, copy.data(), copy.size(), 0) == 0)
            return;
        const std::error_code ec(errno, std::generic_category());
        notes.push_back(Shown(name_) + ": the access control list of the earlier file could not be carried over (" +
                        IoErrorWords(ec) + ")");
#else
        notes.push_back(Shown(name_) +
                        ": the access control list of the earlier file could not be carried over (not supported)");
#endif
    }

    void SetExtended(const std::vector<std::pair<std::string, std::string>>& attributes,
                     std::vector<std::string>& notes)
    {
        for (const auto& [name, value] : attributes) {
#if QX_HAVE_XATTR
            if (::fsetxattr(fd_.Get(), name.c_str(), value.data(), value.size(), 0) == 0)
                continue;
            const std::error_code ec(errno, std::generic_category());
#else
            const auto ec = std::make_error_code(std::errc::operation_not_supported);
#endif
            notes.push_back(Shown(name_) + ": the extended attribute " + EscapeControls(name) +
                            " of the earlier file could not be carried over (" + IoErrorWords(ec) + ")");
        }
    }

#if defined(__linux__)
    static constexpr unsigned WaitAndWrite =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

    // A file system that cannot write back a range (some network and FUSE ones) leaves it to the fsync.
    void FlushRange(std::uint64_t from, std::uint64_t bytes, unsigned how)
    {
        errno = 0;
        if (::sync_file_range(fd_.Get(), static_cast<off_t>(from), static_cast<off_t>(bytes), how) != 0 &&
            errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ESPIPE)
            ThrowWriteError(name_, "cannot flush");
    }

    std::uint64_t started_ = 0; // bytes sent on their way to the device
    std::uint64_t waited_ = 0;  // bytes known to be there
#endif
    TDescriptor fd_;
    std::filesystem::path name_;
    std::function<void()> stop_;
};

#if QX_HAVE_XATTR
// Whether an access control list in the kernel's form says more than the mode bits do: it has an entry
// for a named user or group, or a mask. Anything that is not a list of that form says nothing.
bool AclBeyondMode(const std::string& acl)
{
    if (acl.size() < AclHeaderBytes || (acl.size() - AclHeaderBytes) % AclEntryBytes != 0 ||
        LittleEndian(acl, 0, AclHeaderBytes) != AclVersion)
        return false;
    for (std::size_t at = AclHeaderBytes; at < acl.size(); at += AclEntryBytes) {
        const std::uint32_t tag = LittleEndian(acl, at, 2);
        if (tag != AclOwner && tag != AclOwningGroup && tag != AclOthers)
            return true;
    }
    return false;
}
#endif

// The access control list of a file as the kernel keeps it (ids, not names); empty when its mode says it
// all, when it has none, or where the platform has none.
std::string ReadAcl(const std::filesystem::path& file)
{
#if QX_HAVE_XATTR
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::getxattr(file.c_str(), AccessAclAttribute, nullptr, 0);
        if (size <= 0)
            return {};
        std::string acl(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::getxattr(file.c_str(), AccessAclAttribute, acl.data(), acl.size());
        if (got >= 0) {
            acl.resize(static_cast<std::size_t>(got));
            return AclBeyondMode(acl) ? acl : std::string();
        }
        if (errno != ERANGE)
            return {};
        // The list grew between the two calls: ask again.
    }
    return {};
#else
    (void)file;
    return {};
#endif
}

// The extended attributes of a file (not followed if it is a link), except the access control lists,
// carried as such, and the security labels the system gives each new file itself.
std::vector<std::pair<std::string, std::string>> ReadExtended(const std::filesystem::path& file)
{
    std::vector<std::pair<std::string, std::string>> out;
#if QX_HAVE_XATTR
    std::vector<char> names;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::llistxattr(file.c_str(), nullptr, 0);
        if (size <= 0)
            return out;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::llistxattr(file.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE)
            return out;
    }
    for (std::size_t k = 0; k < names.size();) {
        const std::string name(names.data() + k);
        k += name.size() + 1;
        if (name.rfind("system.posix_acl_", 0) == 0 || name.rfind("security.", 0) == 0)
            continue;
        const ssize_t size = ::lgetxattr(file.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            continue;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::lgetxattr(file.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0)
            continue;
        value.resize(static_cast<std::size_t>(got));
        out.emplace_back(name, std::move(value));
    }
#else
    (void)file;
#endif
    return out;
}

[[noreturn]] void ThrowLockReplaced(const std::filesystem::path& file)
{
    throw QxError("the lock file was removed or replaced while this run held it; another run may have started, "
                  "so this one stopped without putting its outputs in place",
                  file, std::make_error_code(std::errc::resource_unavailable_try_again));
}

class TPosixLock final : public TFileLock {
public:
    TPosixLock(TDescriptor fd, std::filesystem::path file) : fd_(std::move(fd)), file_(std::move(file)) {}

    // Whether the locked file is still the one at its name.
    bool InPlace() const
    {
        struct stat held {
        }, named{};
        return ::fstat(fd_.Get(), &held) == 0 && StatAt(file_, named, false) && SameFile(held, named);
    }

    void CheckStillInPlace() override
    {
        if (!InPlace())
            ThrowLockReplaced(file_);
    }

private:
    TDescriptor fd_; // closing it lets the lock go
    std::filesystem::path file_;
};

// The mode of a new lock file: readable and writable by whoever may write the outputs, that is whoever
// may write the folder (outputs are replaced, never written in place), whatever the umask. In a folder
// the group may write, the lock file takes the folder's group, as a setgid folder gives it anyway.
void ShareLockFile(int fd, const std::filesystem::path& file)
{
    struct stat folder {};
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    if (::stat(dir.c_str(), &folder) != 0)
        return;
    mode_t mode = 0600;
    if ((folder.st_mode & S_IWGRP) != 0) {
        mode |= 0060;
        (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    }
    if ((folder.st_mode & S_IWOTH) != 0)
        mode |= 0006;
    errno = 0;
    if (::fchmod(fd, mode) != 0)
        ThrowLastIoError(file, "cannot set the permissions of the lock file");
}

constexpr int LockFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Opens a lock file that is there, read and write, else read only: a lock file of another user's that
// this one may only read still serves, reading is enough to lock. -1 with `err` set when it cannot.
int OpenPresentLockFile(const TAt& at, int& err)
{
    int raw = ::openat(at.Dir(), at.Name(), O_RDWR | LockFileFlags);
    err = errno;
    if (raw < 0 && err == EACCES) {
        raw = ::openat(at.Dir(), at.Name(), O_RDONLY | LockFileFlags);
        if (raw < 0 && errno != EACCES)
            err = errno;
    }
    return raw;
}

[[noreturn]] void ThrowCannotOpenLockFile(const std::filesystem::path& file, int err, bool existed)
{
    if (err == ELOOP)
        throw QxError(Shown(file) + " is a symbolic link; the lock file must be a regular file", file,
                      std::error_code(err, std::generic_category()));
    if (err == EISDIR)
        ThrowNotRegular(file, true);
    ThrowIoError(std::error_code(err != 0 ? err : EIO, std::generic_category()), file,
                 existed ? "cannot open the lock file" : "cannot create the lock file");
}

// Opens the lock file, creating it (shared as above) if it is not there.
TDescriptor OpenLockFile(const std::filesystem::path& file)
{
    const TAt at(file);
    constexpr int flags = LockFileFlags;
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        TDescriptor created(::openat(at.Dir(), at.Name(), O_RDWR | O_CREAT | O_EXCL | flags, 0600));
        if (created.Get() >= 0) {
            try {
                ShareLockFile(created.Get(), file);
            } catch (...) {
                ::unlinkat(at.Dir(), at.Name(), 0);
                throw;
            }
            return created;
        }
        int err = errno;
        const bool existed = err == EEXIST;
        if (existed) {
            const int raw = OpenPresentLockFile(at, err);
            if (raw >= 0)
                return TDescriptor(raw);
            if (err == ENOENT && attempt < 8)
                continue; // removed in between: create it after all
        }
        ThrowCannotOpenLockFile(file, err, existed);
    }
}

// Takes the lock on an open lock file, exclusive or shared, waiting for it if asked (saying so once
// through onWaiting).
void TakeLock(int fd, const std::filesystem::path& file, bool wait, const std::function<void()>& onWaiting, bool& said,
              int kind = LOCK_EX)
{
    if (::flock(fd, kind | LOCK_NB) == 0)
        return;
    if (errno != EWOULDBLOCK)
        ThrowLastIoError(file, "cannot lock");
    if (!wait)
        throw QxLockBusy("another run on this job holds its lock", file,
                         std::make_error_code(std::errc::resource_unavailable_try_again));
    if (onWaiting && !said)
        onWaiting();
    said = true;
    int rc = 0;
    while ((rc = ::flock(fd, kind)) != 0 && errno == EINTR) {
    }
    if (rc != 0)
        ThrowLastIoError(file, "cannot lock");
}

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<int> PendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");

extern "C" void RecordInterrupt(int signal)
{
    int none = 0;
    PendingSignal.compare_exchange_strong(none, signal);
}

// The handling in force while any scope is alive, shared by the scopes of the runs going on at once (one
// per job when several run in parallel): the last one to end raises the signal that arrived meanwhile, so
// every run sees the one signal and stops. Also ignores SIGXFSZ: a file size limit (ulimit -f) then fails
// the write that reaches it, which says "Disk full" and cleans up, instead of ending the process on the spot.
class TCaughtInterrupts {
public:
    static int Pending() { return PendingSignal; }

    void Install()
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
            installed_[k] = false;
            if (::sigaction(InterruptSignals[k], nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
                continue;
            installed_[k] = ::sigaction(InterruptSignals[k], &action, nullptr) == 0;
        }
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sizeLimitIgnored_ = ::sigaction(SIGXFSZ, &ignore, &savedSizeLimit_) == 0;
    }

    void Remove()
    {
        if (sizeLimitIgnored_)
            ::sigaction(SIGXFSZ, &savedSizeLimit_, nullptr);
        for (std::size_t k = 0; k < std::size(InterruptSignals); ++k)
            if (installed_[k])
                ::sigaction(InterruptSignals[k], &saved_[k], nullptr);
        if (const int signal = PendingSignal.exchange(0); signal != 0)
            std::raise(signal);
    }

private:
    struct sigaction saved_[std::size(InterruptSignals)]{};
    bool installed_[std::size(InterruptSignals)] = {};
    struct sigaction savedSizeLimit_ {};
    bool sizeLimitIgnored_ = false;
};

class TRealFileSystem final : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& file) override
    {
        struct stat st {};
        errno = 0;
        return StatAt(file, st, true) || (errno != ENOENT && errno != ENOTDIR);
    }

    TFileKind Kind(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (!StatAt(file, st, false))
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
        TDescriptor fd = OpenRegular(file, O_RDONLY, st, "");
        return std::make_unique<TPosixInputFile>(std::move(fd), static_cast<std::uint64_t>(st.st_size), file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        // O_EXCL: create only if nothing of that name exists, links included.
        struct stat st {};
        TDescriptor fd = OpenRegular(file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, st, "cannot create");
        return std::make_unique<TPosixOutputFile>(std::move(fd), file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        const TAt a(from);
        const TAt b(to);
        errno = 0;
        if (::renameat(a.Dir(), a.Name(), b.Dir(), b.Name()) != 0)
            ThrowLastIoError(from, "cannot move");
    }

    bool Exchange(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        const TAt a(from);
        const TAt b(to);
        // Any refusal (a kernel or file system without the call, a folder that forbids it) leaves both
        // names as they were.
#if defined(__linux__) && defined(RENAME_EXCHANGE)
        return ::renameat2(a.Dir(), a.Name(), b.Dir(), b.Name(), RENAME_EXCHANGE) == 0;
#else
        return false;
#endif
    }

    std::error_code Remove(const std::filesystem::path& file) noexcept override
    {
        const TAt at(file);
        if (::unlinkat(at.Dir(), at.Name(), 0) == 0 || errno == ENOENT)
            return {};
        return {errno, std::generic_category()};
    }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        const TAt a(from);
        const TAt b(to);
        errno = 0;
        if (::linkat(a.Dir(), a.Name(), b.Dir(), b.Name(), 0) != 0)
            ThrowLastIoError(from, "cannot give a second name to");
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override { return ListNames(dir); }

    std::optional<TFileAttributes> Attributes(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (!StatAt(file, st, false) || !S_ISREG(st.st_mode))
            return std::nullopt;
        TFileAttributes a{static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid, {}, {}};
        if (file.native().size() < PATH_MAX) {
            a.Acl = ReadAcl(file);
            a.Extended = ReadExtended(file);
        }
        return a;
    }

    std::int64_t CurrentUser() override { return static_cast<std::int64_t>(::geteuid()); }

    bool StickyFolder(const std::filesystem::path& dir) override
    {
        struct stat st {};
        return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) != 0;
    }

    bool SharedFolder(const std::filesystem::path& dir) override
    {
        struct stat st {};
        return ::stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
    }

    std::optional<std::int64_t> Owner(const std::filesystem::path& file) override
    {
        struct stat st {};
        if (!StatAt(file, st, false))
            return std::nullopt;
        return static_cast<std::int64_t>(st.st_uid);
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
            ThrowLastIoError(where, "cannot flush the folder");
        // Some file systems cannot flush a directory and say so; they have nothing to flush.
        if (::fsync(fd.Get()) != 0 && errno != EINVAL && errno != ENOTSUP)
            ThrowLastIoError(where, "cannot flush the folder");
    }

    // The lock is good only while the locked file is still the one at its name: one removed (or replaced)
    // while a run waited for it is let go, and the file now at the name is locked instead.
    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        bool said = false;
        for (int attempt = 1;; ++attempt) {
            TDescriptor fd = OpenLockFile(file);
            struct stat st {};
            if (::fstat(fd.Get(), &st) != 0)
                ThrowLastIoError(file, "cannot lock");
            if (!S_ISREG(st.st_mode))
                ThrowNotRegular(file, S_ISDIR(st.st_mode));
            TakeLock(fd.Get(), file, wait, onWaiting, said);
            auto lock = std::make_unique<TPosixLock>(std::move(fd), file);
            if (lock->InPlace())
                return lock;
            if (attempt == 8)
                ThrowLockReplaced(file);
        }
    }

    // As Lock, a lock file replaced while its lock was taken is let go and the one now there locked.
    std::unique_ptr<TFileLock> LockShared(const std::filesystem::path& file) override
    {
        for (int attempt = 1;; ++attempt) {
            const TAt at(file);
            int err = 0;
            TDescriptor fd(OpenPresentLockFile(at, err));
            if (fd.Get() < 0) {
                // Missing, in a folder that is not there, or another user's that this one may not read.
                if (err == ENOENT || err == ENOTDIR || err == EACCES)
                    return nullptr;
                ThrowCannotOpenLockFile(file, err, true);
            }
            struct stat st {};
            if (::fstat(fd.Get(), &st) != 0)
                ThrowLastIoError(file, "cannot lock");
            if (!S_ISREG(st.st_mode))
                ThrowNotRegular(file, S_ISDIR(st.st_mode));
            bool said = false;
            TakeLock(fd.Get(), file, false, {}, said, LOCK_SH);
            auto lock = std::make_unique<TPosixLock>(std::move(fd), file);
            if (lock->InPlace())
                return lock;
            if (attempt == 8)
                ThrowLockReplaced(file);
        }
    }

    std::unique_ptr<TInterruptScope> CatchInterrupts() override
    {
        return std::make_unique<TSharedInterruptScope<TCaughtInterrupts>>();
    }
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

std::uint64_t RandomBits()
{
#if defined(__linux__)
    // The kernel's generator: one call, where std::random_device first asks the processor what it has
    // (an instruction a virtual machine's host answers slowly, about 15 us a time on some).
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits))
        return bits;
#endif
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

std::optional<int> TerminalColumns(int stream)
{
    winsize size{};
    if (::isatty(stream) == 0 || ::ioctl(stream, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return static_cast<int>(size.ws_col);
}

TUtf8Arguments::TUtf8Arguments(int argc, char** argv) : values_(filesystem_detail::ArgumentsAsGiven(argc, argv))
{
    for (std::string& v : values_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

std::string PathText(const std::filesystem::path& file) { return file.string(); }

} // namespace qx
