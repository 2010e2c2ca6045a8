#pragma once

#include "QxError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace qx {

// What tells one version of a file from another: where it lives (device and inode), its size and the
// time it was last modified. A file rewritten in place, or another file put under its name, has another
// identity. Where the platform has no device or inode they are 0, and the size and time alone tell.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Size = 0;
    std::int64_t ModifiedNs = 0; // nanoseconds since the epoch, as precise as the file system keeps it

    bool operator==(const TFileIdentity&) const = default;
};

// A readable file of bytes with a known size. Reads name the file in their errors.
class TByteInput {
public:
    virtual ~TByteInput() = default;
    virtual std::uint64_t Size() const = 0;
    // Reads up to n bytes at byte offset pos; returns how many were read (fewer only at the end).
    virtual std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) = 0;
    virtual const std::filesystem::path& Name() const = 0;
    // The platform's descriptor of the open file, for calls that work on it directly; -1 when there is
    // none (bytes in memory, or a stream that must see every read itself).
    virtual int NativeHandle() const { return -1; }
    // The identity of the file that is open (not of whatever its name holds now); none when it has none.
    virtual std::optional<TFileIdentity> Identity() const { return std::nullopt; }

    // Reads exactly n bytes or throws "Read beyond end of file".
    void ReadExact(std::uint64_t pos, void* dst, std::size_t n);
};

// The permission bits, owner, group, access control list and extended attributes of a file, to carry
// over onto the file that replaces it.
struct TFileAttributes {
    std::uint32_t Mode = 0; // permission bits, set-id and sticky bits included
    std::int64_t Owner = -1;
    std::int64_t Group = -1;
    std::string Acl; // the access control list, in the platform's own form; empty when the mode says it all
    std::vector<std::pair<std::string, std::string>> Extended; // name, value
};

// A writable file of bytes. Close() must be called to complete it; a failed write or close throws.
class TByteOutput {
public:
    virtual ~TByteOutput() = default;
    virtual void Write(const void* src, std::size_t n) = 0;
    virtual void Close() = 0;
    virtual const std::filesystem::path& Name() const = 0;
    // As for TByteInput: -1 when every byte must go through Write().
    virtual int NativeHandle() const { return -1; }
    // Flushes what has been written to the storage device (nothing to do for memory). A file the platform
    // can flush in parts is flushed a step at a time, the stop check (SetStopCheck) called between steps,
    // so that a stop is seen within one step however large the file.
    virtual void Sync() {}
    // The first `bytes` bytes of the file are written (by Write, or into the file by CopyInKernel): a file
    // that will be flushed may start sending them to the device now, so that the flush at the end has
    // little left to do. The writer calls it as it goes; nothing to do for memory or where the platform
    // cannot write back a part of a file.
    virtual void WriteBack(std::uint64_t /*bytes*/) {}
    // Called between the steps of Sync; it stops the flush by throwing.
    virtual void SetStopCheck(const std::function<void()>& /*check*/) {}
    // Gives the file these permission bits, and this owner and group as far as the process may, then the
    // access control list and extended attributes. Returns a note for each that the file system refused.
    virtual std::vector<std::string> SetAttributes(const TFileAttributes&) { return {}; }
};

// Bytes held in memory, as a readable file.
class TMemoryInput final : public TByteInput {
public:
    TMemoryInput(const std::uint8_t* data, std::size_t size, std::filesystem::path name = "memory");
    std::uint64_t Size() const override { return size_; }
    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override;
    const std::filesystem::path& Name() const override { return name_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::filesystem::path name_;
};

// A writable file that collects its bytes in memory.
class TMemoryOutput final : public TByteOutput {
public:
    explicit TMemoryOutput(std::filesystem::path name = "memory") : name_(std::move(name)) {}
    void Write(const void* src, std::size_t n) override;
    void Close() override { closed_ = true; }
    const std::filesystem::path& Name() const override { return name_; }
    const std::vector<std::uint8_t>& Bytes() const noexcept { return bytes_; }
    bool Closed() const noexcept { return closed_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::filesystem::path name_;
    bool closed_ = false;
};

// What a name stands for, the name itself not followed if it is a link.
enum class TFileKind { Missing, Regular, Directory, Link, Other };

// Another run holds the lock of the job and the caller chose not to wait for it.
class QxLockBusy final : public QxError {
public:
    using QxError::QxError;
};

// An advisory lock on a file, held until the object goes.
class TFileLock {
public:
    virtual ~TFileLock() = default;
    // Throws when the locked file is no longer the one at its name (removed or replaced while held):
    // another run may then have taken a lock of its own, and nothing may be touched.
    virtual void CheckStillInPlace() {}
};

// While one of these is alive, SIGINT, SIGTERM and SIGHUP (where the platform has them) no longer end the
// process at once: the first to arrive is recorded and Pending() names it, so the work in hand can be
// stopped at a point of its choosing and cleaned up. When the scope ends, the process's earlier handling
// is back and the recorded signal is raised again: a process that would have died of it dies of it then,
// and one with a handler of its own gets it. Signals the process ignored stay ignored. Scopes may be alive
// at once on several threads (jobs run in parallel): they share one handling, every one of them sees the
// signal, and it is raised again when the last one ends.
class TInterruptScope {
public:
    virtual ~TInterruptScope() = default;
    // The signal that arrived, or 0.
    virtual int Pending() const { return 0; }
};

// The file operations the tool needs. Everything the core does on disk goes through one of these,
// so tests can put a failing or read-only file system in its place.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    // False only when the name surely holds nothing: a name that cannot be looked up (a path too long, a
    // folder that may not be searched) "exists", so that opening it says what is wrong.
    virtual bool Exists(const std::filesystem::path& file) = 0;
    virtual TFileKind Kind(const std::filesystem::path& file) = 0;
    // Opens a regular file (a link to one is followed). Anything else is refused at once, without
    // blocking on it: "<file> is a directory", "<file> is not a regular file".
    virtual std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) = 0;
    // Creates a new file; fails if anything, a link included, already has that name.
    virtual std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) = 0;
    // Replaces `to` with `from`.
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Swaps the files the names `from` and `to` hold, in one step, where the file system can; both must
    // be there. False, with nothing changed, where it cannot or will not (the caller then renames, which
    // says what is wrong). Replacing a file this way spares a rename over it what some file systems do
    // then (ext4 starts writing back the new file's data inside the rename). By default, false.
    virtual bool Exchange(const std::filesystem::path& /*from*/, const std::filesystem::path& /*to*/) { return false; }
    // Removes a file if it is there; never throws. Returns the error when the name stays.
    virtual std::error_code Remove(const std::filesystem::path& file) noexcept = 0;

    // Gives the file `from` a second name `to`; fails if `to` exists. Throws QxError; a file system
    // without hard links fails with the platform's "not supported" or "not permitted" code.
    virtual void Link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // The names of the entries of a directory (not "." and "..").
    virtual std::vector<std::string> List(const std::filesystem::path& dir) = 0;
    // The attributes of a regular file; none for a missing name or anything else.
    virtual std::optional<TFileAttributes> Attributes(const std::filesystem::path&) { return std::nullopt; }
    // The user the process acts as (its effective user id); -1 where files have no owner.
    virtual std::int64_t CurrentUser() { return -1; }
    // Whether a folder has the sticky bit: only a file's owner may remove or rename it there.
    virtual bool StickyFolder(const std::filesystem::path&) { return false; }
    // Whether other users may put names in a folder: it has the sticky bit, or anyone may write it.
    virtual bool SharedFolder(const std::filesystem::path& dir) { return StickyFolder(dir); }
    // The user who owns what a name holds, a link itself (not followed); none for a missing name, or
    // where files have no owner.
    virtual std::optional<std::int64_t> Owner(const std::filesystem::path&) { return std::nullopt; }
    // The identity of the file a name holds now (a link is followed); none for a missing name, or where
    // the file system cannot tell.
    virtual std::optional<TFileIdentity> Identity(const std::filesystem::path&) { return std::nullopt; }
    // What a symbolic link holds (its target as written in it). Throws QxError.
    virtual std::filesystem::path ReadLink(const std::filesystem::path& link);
    // Flushes a directory's entries (names created, renamed, removed) to the storage device.
    virtual void SyncDirectory(const std::filesystem::path&) {}
    // Takes an exclusive advisory lock on `file`, creating it if needed. When another holder has it:
    // with `wait`, calls onWaiting once and waits; without, throws QxLockBusy.
    virtual std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool wait,
                                            const std::function<void()>& onWaiting) = 0;
    // A reader's lock on a lock file that is there, taken without waiting: shared with other readers,
    // never held at once with the exclusive lock of Lock (a writer's), which throws QxLockBusy for it as
    // this does while a writer holds it. The file is opened to read and write, else to read only; it is
    // never created. None when there is no lock file (no run has locked the job there, or its folder is
    // missing) or when this user may not open it at all: the caller then finds out itself whether the
    // files changed while it read them. By default, Exists then Lock.
    virtual std::unique_ptr<TFileLock> LockShared(const std::filesystem::path& file);
    // What a pipe or a device that `file` names holds (`--job <(git show HEAD:demo.qxjob)`), read as a
    // stream to its end or to one byte past `most`, so that the caller can tell a longer one; none for a
    // regular file, a folder or a missing name, which are opened as files are. Throws QxError naming the
    // file when it cannot be read. By default, the machine's own streams, in standard C++.
    virtual std::optional<std::string> ReadStream(const std::filesystem::path& file, std::uint64_t most);
    // Standard input, read as ReadStream reads a stream; `name` is what errors call it. By default, the
    // process's own.
    virtual std::string ReadStandardInput(std::uint64_t most, const std::filesystem::path& name);
    // Catches the interrupting signals while the returned scope is alive (see TInterruptScope). By
    // default nothing is caught.
    virtual std::unique_ptr<TInterruptScope> CatchInterrupts() { return std::make_unique<TInterruptScope>(); }

    // Refuses an output name that a directory, a FIFO, a socket or a device holds ("... is a directory",
    // "... is not a regular file"), or one longer than a file name may be (MaxFileNameLength). A missing
    // name, a regular file and a link are fine: outputs replace the name, never write through it.
    void CheckOutputName(const std::filesystem::path& file);
    // The file that writing `file` in place of its name should replace, as editors write a file: where a
    // symbolic link has the name, the file it leads to (through further links; a missing target is the
    // file to create), else `file` itself. Throws QxError for a loop of links, and for a link in a shared
    // folder (SharedFolder) that neither this user nor the folder's owner owns: another user may have put
    // it there to have this one write any file it may write. The system does not follow such links either
    // (fs.protected_symlinks); this never writes through one.
    std::filesystem::path FileBehindLinks(const std::filesystem::path& file);
};

// The longest file name (its last part) the file systems in use take: 255 bytes on Linux, the BSDs and
// macOS, 255 UTF-16 units on Windows.
inline constexpr std::size_t MaxFileNameLength = 255;

// The machine's own file system.
TFileSystem& RealFileSystem();

// 64 bits no other process can guess, for the names of a run's own files.
std::uint64_t RandomBits();

// Appends n bytes of `in`, from byte `pos` on, to `out` inside the kernel, when both are files of the
// platform that it can copy between (copy_file_range). Returns how many bytes it copied: all, some, or
// none (memory streams, another platform, file systems that refuse, a failure of any kind). The caller
// copies the rest with reads and writes, which report any real error themselves.
std::uint64_t CopyInKernel(TByteInput& in, std::uint64_t pos, TByteOutput& out, std::uint64_t n) noexcept;

// For a command-line program, before it opens any file: a standard stream (input, output, error) that was
// not open when it started is held on the null device, so that no file the run opens takes its place (a
// report would be written into it). Returns whether standard output was one of them. Where the platform
// cannot tell, nothing is done and the answer is false.
bool HoldStandardStreams();

// The program's arguments in UTF-8, the encoding of every text inside. On Windows they are read again from
// the command line as UTF-16: the ones main() gets are in the ANSI code page, which loses most characters.
class TUtf8Arguments {
public:
    TUtf8Arguments(int argc, char** argv);
    int Count() const noexcept { return static_cast<int>(values_.size()); }
    // argv-style: Count() strings, then a null pointer.
    char** Values() noexcept { return pointers_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<char*> pointers_;
};

// A path as UTF-8 text, for messages and for comparing with names List() returns. Windows builds with
// libstdc++ keep a path made from a std::string one byte a character: this gives those bytes back as they
// were (std::filesystem::path::string() would encode them a second time).
std::string PathText(const std::filesystem::path& file);

// A reader of standard output that went away makes writes fail (the report could not be written, said as
// such) instead of ending the process silently.
void IgnoreBrokenPipe();

// The width in columns of the terminal that standard output (stream 1) or standard error (stream 2) is;
// none when it is not a terminal, or where the platform cannot tell.
std::optional<int> TerminalColumns(int stream);

} // namespace qx
