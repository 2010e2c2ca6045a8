// The machine's file system on Windows: handles, wide-character paths, LockFileEx, console control events.
//
// Text inside the program is UTF-8, paths included: a std::filesystem::path made from a std::string holds
// its bytes one a character (libstdc++ on Windows widens them as they are). Every call here turns such a
// path back into its UTF-8 bytes and then into UTF-16 for the wide Win32 calls (WidePath), so any name
// works, whatever the ANSI code page.
//
// Why the outputs are never a mix of two runs, with Windows' rules:
// - Each output is written to a file of its own that this run created (CREATE_NEW), flushed to the device
//   (FlushFileBuffers) and closed before it takes the output's name.
// - It takes the name with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH): one change of
//   the folder's entry, done on the device before the call returns. A reader sees the earlier file or the
//   new one, never part of either.
// - A file that another program has open without letting others delete it cannot be replaced: Windows
//   refuses the move, the earlier outputs stay as they were, and the run says the file is in use by
//   another program. Nothing is ever written into a file in place.
// - The inputs are open with FILE_SHARE_READ only: while a run reads them, no other program may write,
//   rename or remove them (and a file another program is writing cannot be opened: in use, said as such).
// - Runs on one job take turns on the job's lock file (LockFileEx); the lock file is open without
//   FILE_SHARE_DELETE, so it cannot be removed or replaced while held.
#include "FileSystem.h"

#include "FileSystemCommon.h"
#include "QxError.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <shellapi.h>

namespace qx {

namespace {

using filesystem_detail::ThrowNotRegular;
using filesystem_detail::TSharedInterruptScope;

std::wstring Utf8ToWide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string WideToUtf8(const wchar_t* wide, std::size_t size)
{
    if (size == 0)
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), text.data(), n, nullptr, nullptr);
    return text;
}

// The names Windows keeps for devices in every folder, whatever the extension: "NUL.qx" is the null
// device, not a file.
bool ReservedName(const std::filesystem::path& file)
{
    std::string name = PathText(file.filename());
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(std::begin(fixed), std::end(fixed), name) != std::end(fixed))
        return true;
    // COM0-COM9, LPT0-LPT9, and with the superscript digits ¹ ² ³.
    if (name.rfind("COM", 0) != 0 && name.rfind("LPT", 0) != 0)
        return false;
    const std::string rest = name.substr(3);
    return (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9') || rest == "\xC2\xB9" || rest == "\xC2\xB2" ||
           rest == "\xC2\xB3";
}

// The path for the wide calls. One of MAX_PATH characters or more is made absolute and given the long-path
// prefix "\\?\", which lifts the limit (to about 32,767 characters); reserved names are refused before (see
// ReservedName), since with the prefix they would name files that other programs cannot open.
std::wstring WidePath(const std::filesystem::path& file)
{
    std::wstring wide = Utf8ToWide(PathText(file));
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return wide;
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n)
        return wide;
    full.resize(got);
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// A Win32 error as the portable code the rest of the program words (QxError's messages).
std::error_code PortableCode(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE: return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT: return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return std::make_error_code(std::errc::invalid_argument);
    case ERROR_FILENAME_EXCED_RANGE: return std::make_error_code(std::errc::filename_too_long);
    case ERROR_NOT_SAME_DEVICE: return std::make_error_code(std::errc::cross_device_link);
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return std::make_error_code(std::errc::operation_not_supported);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_TOO_MANY_LINKS: return std::make_error_code(std::errc::too_many_links);
    default: return std::make_error_code(std::errc::io_error);
    }
}

bool InUse(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

[[noreturn]] void ThrowInUse(const std::filesystem::path& file, const std::string& action)
{
    const std::string what = action.empty() ? "" : " (" + action + ")";
    throw QxError(EscapeControls(PathText(file)) + " is in use by another program" + what +
                      "; close it there and run again",
                  file, std::make_error_code(std::errc::device_or_resource_busy));
}

[[noreturn]] void ThrowError(DWORD error, const std::filesystem::path& file, std::string action = {})
{
    if (InUse(error))
        ThrowInUse(file, action);
    ThrowIoError(PortableCode(error), file, std::move(action));
}

[[noreturn]] void ThrowLastError(const std::filesystem::path& file, std::string action = {})
{
    ThrowError(::GetLastError(), file, std::move(action));
}

// An open handle, closed once.
class THandle {
public:
    explicit THandle(HANDLE h) : h_(h) {}
    THandle(THandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
    ~THandle()
    {
        if (Valid())
            ::CloseHandle(h_);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    THandle& operator=(THandle&&) = delete;
    bool Valid() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    HANDLE Get() const noexcept { return h_; }
    HANDLE Release() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }

private:
    HANDLE h_;
};

TFileKind KindOf(const std::filesystem::path& file)
{
    if (ReservedName(file))
        return TFileKind::Other;
    const DWORD a = ::GetFileAttributesW(WidePath(file).c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return TFileKind::Missing;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return TFileKind::Link;
    if ((a & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return TFileKind::Directory;
    if ((a & FILE_ATTRIBUTE_DEVICE) != 0)
        return TFileKind::Other;
    return TFileKind::Regular;
}

// Refuses what is no file before opening it: a device name, a folder.
void CheckNotDeviceOrFolder(const std::filesystem::path& file)
{
    if (ReservedName(file))
        throw QxError(EscapeControls(PathText(file)) + " is not a regular file: " +
                          EscapeControls(PathText(file.filename())) + " is a device name on Windows",
                      file, std::make_error_code(std::errc::invalid_argument));
    const DWORD a = ::GetFileAttributesW(WidePath(file).c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0)
        ThrowNotRegular(file, true);
}

// After opening: a handle that is no file on a disk (a pipe, a console) is refused.
void CheckDiskFile(const THandle& h, const std::filesystem::path& file)
{
    if (::GetFileType(h.Get()) != FILE_TYPE_DISK)
        ThrowNotRegular(file, false);
}

// What tells a file from another and from its earlier contents: the volume, the file's index on it, its
// size and its last write (100-nanosecond steps since 1601, as nanoseconds since 1970).
std::optional<TFileIdentity> IdentityOf(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info))
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    constexpr std::int64_t EpochIn100Ns = 116444736000000000; // 1970-01-01 in FILETIME's steps
    const auto written =
        static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return TFileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                         join(info.nFileSizeHigh, info.nFileSizeLow), (written - EpochIn100Ns) * 100};
}

class TWin32InputFile final : public TByteInput {
public:
    TWin32InputFile(THandle h, std::uint64_t size, std::filesystem::path name)
        : h_(std::move(h)), size_(size), name_(std::move(name))
    {
    }

    std::uint64_t Size() const override { return size_; }
    const std::filesystem::path& Name() const override { return name_; }
    std::optional<TFileIdentity> Identity() const override { return IdentityOf(h_.Get()); }

    std::size_t ReadAt(std::uint64_t pos, void* dst, std::size_t n) override
    {
        auto* p = static_cast<std::uint8_t*>(dst);
        std::size_t got = 0;
        while (got < n) {
            const std::uint64_t at = pos + got;
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
            where.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 30));
            DWORD read = 0;
            if (!::ReadFile(h_.Get(), p + got, ask, &read, &where)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_HANDLE_EOF)
                    break;
                ThrowError(error, name_, "cannot read");
            }
            if (read == 0)
                break; // the end of the file
            got += read;
        }
        return got;
    }

private:
    THandle h_;
    std::uint64_t size_;
    std::filesystem::path name_;
};

class TWin32OutputFile final : public TByteOutput {
public:
    TWin32OutputFile(THandle h, std::filesystem::path name) : h_(std::move(h)), name_(std::move(name)) {}

    void Write(const void* src, std::size_t n) override
    {
        const auto* p = static_cast<const std::uint8_t*>(src);
        while (n > 0) {
            const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
            DWORD written = 0;
            if (!::WriteFile(h_.Get(), p, ask, &written, nullptr))
                ThrowLastError(name_, "cannot write");
            if (written == 0)
                ThrowIoError(std::make_error_code(std::errc::no_space_on_device), name_);
            p += written;
            n -= written;
        }
    }

    void Close() override
    {
        if (!::CloseHandle(h_.Release()))
            ThrowLastError(name_, "cannot write");
    }

    const std::filesystem::path& Name() const override { return name_; }

    void Sync() override
    {
        if (!::FlushFileBuffers(h_.Get()))
            ThrowLastError(name_, "cannot flush");
    }

private:
    THandle h_;
    std::filesystem::path name_;
};

// The job's lock: a byte of the lock file locked with LockFileEx, held until the handle is closed. The file
// is open without FILE_SHARE_DELETE, so nobody removes or replaces it meanwhile.
class TWin32Lock final : public TFileLock {
public:
    explicit TWin32Lock(THandle h) : h_(std::move(h)) {}

private:
    THandle h_;
};

// Opens the lock file, creating it if it is not there unless `create` is false: then a missing one gives
// a handle that is not valid.
THandle OpenLockFile(const std::filesystem::path& file, bool create = true)
{
    CheckNotDeviceOrFolder(file);
    const std::wstring wide = WidePath(file);
    constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE raw = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                               create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) // another user's: reading is enough
        raw = ::CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    THandle h(raw);
    // Without `create`: missing, in a folder that is not there, or another user's that this one may not
    // even read.
    if (!h.Valid() && !create &&
        (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND ||
         ::GetLastError() == ERROR_ACCESS_DENIED))
        return h;
    if (!h.Valid())
        ThrowLastError(file, "cannot open the lock file");
    CheckDiskFile(h, file);
    return h;
}

// Takes the lock on `h`, exclusive or shared with other shared holders, if no other process holds it in a
// way that excludes this: false when one does.
bool LockAtOnce(const THandle& h, const std::filesystem::path& file, bool exclusive = true)
{
    OVERLAPPED first{};
    if (::LockFileEx(h.Get(), (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &first))
        return true;
    const DWORD error = ::GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
        ThrowError(error, file, "cannot lock");
    return false;
}

QxLockBusy LockBusy(const std::filesystem::path& file)
{
    return QxLockBusy("another run on this job holds its lock", file,
                      std::make_error_code(std::errc::resource_unavailable_try_again));
}

// The control events that stop a run: Ctrl+C and Ctrl+Break, recorded as SIGINT and SIGBREAK.
volatile LONG PendingEvent = 0;

BOOL WINAPI RecordControlEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE; // closing the console, logging off, shutting down: as before
    ::InterlockedCompareExchange(&PendingEvent, event == CTRL_C_EVENT ? SIGINT : SIGBREAK, 0);
    return TRUE;
}

// The handler in force while any scope is alive, shared by the scopes of the runs going on at once: the
// last one to end ends the process as the event would have.
class TCaughtEvents {
public:
    static int Pending() { return static_cast<int>(PendingEvent); }

    void Install()
    {
        ::InterlockedExchange(&PendingEvent, 0);
        installed_ = ::SetConsoleCtrlHandler(RecordControlEvent, TRUE) != 0;
    }

    // The event that arrived ends the process as it would have: a program that handles SIGINT itself gets
    // it; otherwise the process ends as Windows ends it on Ctrl+C (STATUS_CONTROL_C_EXIT).
    void Remove()
    {
        if (installed_)
            ::SetConsoleCtrlHandler(RecordControlEvent, FALSE);
        const LONG signal = ::InterlockedExchange(&PendingEvent, 0);
        if (signal == 0)
            return;
        void (*previous)(int) = std::signal(static_cast<int>(signal), SIG_DFL);
        std::signal(static_cast<int>(signal), previous);
        if (previous == SIG_IGN)
            return;
        if (previous != SIG_DFL && previous != SIG_ERR) {
            std::raise(static_cast<int>(signal));
            return;
        }
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
    }

private:
    bool installed_ = false;
};

class TRealFileSystem final : public TFileSystem {
public:
    bool Exists(const std::filesystem::path& file) override
    {
        // A device name is there, and refused for what it is when opened.
        return ReservedName(file) || ::GetFileAttributesW(WidePath(file).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    TFileKind Kind(const std::filesystem::path& file) override { return KindOf(file); }

    std::optional<TFileIdentity> Identity(const std::filesystem::path& file) override
    {
        if (ReservedName(file))
            return std::nullopt;
        // No access asked, every sharing allowed: this reads what the file is without disturbing a
        // program that has it open. A link is followed; a folder opens too (backup semantics).
        const THandle h(::CreateFileW(WidePath(file).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.Valid())
            return std::nullopt;
        return IdentityOf(h.Get());
    }

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& file) override
    {
        CheckNotDeviceOrFolder(file);
        // FILE_SHARE_READ alone: nobody writes, renames or removes the input while this run reads it.
        THandle h(::CreateFileW(WidePath(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!h.Valid())
            ThrowLastError(file);
        CheckDiskFile(h, file);
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(h.Get(), &size))
            ThrowLastError(file, "cannot read");
        return std::make_unique<TWin32InputFile>(std::move(h), static_cast<std::uint64_t>(size.QuadPart), file);
    }

    std::unique_ptr<TByteOutput> CreateExclusive(const std::filesystem::path& file) override
    {
        CheckNotDeviceOrFolder(file);
        // CREATE_NEW: only if nothing of that name exists, links included.
        THandle h(::CreateFileW(WidePath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.Valid())
            ThrowLastError(file, "cannot create");
        return std::make_unique<TWin32OutputFile>(std::move(h), file);
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (ReservedName(to))
            CheckNotDeviceOrFolder(to);
        if (::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return;
        const DWORD error = ::GetLastError();
        // A file open in another program without leave to delete it cannot be replaced: Windows says
        // "access denied" or "sharing violation" for it.
        if (InUse(error) || (error == ERROR_ACCESS_DENIED && KindOf(to) == TFileKind::Regular &&
                             (::GetFileAttributesW(WidePath(to).c_str()) & FILE_ATTRIBUTE_READONLY) == 0))
            ThrowInUse(to, "it cannot be replaced");
        ThrowError(error, from, "cannot move");
    }

    std::error_code Remove(const std::filesystem::path& file) noexcept override
    {
        if (ReservedName(file))
            return {};
        try {
            if (::DeleteFileW(WidePath(file).c_str()))
                return {};
        } catch (...) {
            return std::make_error_code(std::errc::not_enough_memory);
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {};
        return PortableCode(error);
    }

    void Link(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        CheckNotDeviceOrFolder(to);
        if (!::CreateHardLinkW(WidePath(to).c_str(), WidePath(from).c_str(), nullptr))
            ThrowLastError(to);
    }

    std::vector<std::string> List(const std::filesystem::path& dir) override
    {
        std::filesystem::path where = dir.empty() ? std::filesystem::path(".") : dir;
        std::wstring pattern = WidePath(where);
        if (!pattern.empty() && pattern.back() != L'\\')
            pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW entry{};
        HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE)
            ThrowLastError(where);
        std::vector<std::string> names;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(WideToUtf8(name.data(), name.size()));
        } while (::FindNextFileW(find, &entry));
        const DWORD error = ::GetLastError();
        ::FindClose(find);
        if (error != ERROR_NO_MORE_FILES)
            ThrowError(error, where);
        return names;
    }

    // Nothing to do: MOVEFILE_WRITE_THROUGH returns once the move is on the device, and a folder can be
    // flushed only with rights an ordinary user does not have.
    void SyncDirectory(const std::filesystem::path&) override {}

    std::unique_ptr<TFileLock> Lock(const std::filesystem::path& file, bool wait,
                                    const std::function<void()>& onWaiting) override
    {
        THandle h = OpenLockFile(file);
        if (LockAtOnce(h, file))
            return std::make_unique<TWin32Lock>(std::move(h));
        if (!wait)
            throw LockBusy(file);
        if (onWaiting)
            onWaiting();
        OVERLAPPED again{};
        if (!::LockFileEx(h.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &again))
            ThrowLastError(file, "cannot lock");
        return std::make_unique<TWin32Lock>(std::move(h));
    }

    std::unique_ptr<TFileLock> LockShared(const std::filesystem::path& file) override
    {
        THandle h = OpenLockFile(file, false);
        if (!h.Valid())
            return nullptr;
        if (LockAtOnce(h, file, false))
            return std::make_unique<TWin32Lock>(std::move(h));
        throw LockBusy(file);
    }

    std::unique_ptr<TInterruptScope> CatchInterrupts() override
    {
        return std::make_unique<TSharedInterruptScope<TCaughtEvents>>();
    }
};

unsigned ConsoleCodePage = 0;

void RestoreConsoleCodePage() { ::SetConsoleOutputCP(ConsoleCodePage); }

} // namespace

TFileSystem& RealFileSystem()
{
    static TRealFileSystem fs;
    return fs;
}

std::uint64_t CopyInKernel(TByteInput&, std::uint64_t, TByteOutput&, std::uint64_t) noexcept { return 0; }

// Files are opened as handles, never as the C library's descriptors 0 to 2, so a closed standard stream
// cannot be taken by one. The console shows what is written as UTF-8 while the program runs.
bool HoldStandardStreams()
{
    ConsoleCodePage = ::GetConsoleOutputCP();
    if (ConsoleCodePage != 0 && ConsoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
    return false;
}

// A write to a pipe whose reader went away fails on Windows; nothing ends the process.
void IgnoreBrokenPipe() {}

// The command line as UTF-16, each argument in UTF-8: main()'s arguments are in the ANSI code page.
TUtf8Arguments::TUtf8Arguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide != nullptr && count == argc) {
        for (int k = 0; k < count; ++k)
            values_.push_back(WideToUtf8(wide[k], std::wcslen(wide[k])));
    } else {
        values_ = filesystem_detail::ArgumentsAsGiven(argc, argv);
    }
    if (wide != nullptr)
        ::LocalFree(wide);
    for (std::string& v : values_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

// The bytes the path was made of; a path that holds wider characters (made from UTF-16) in UTF-8.
std::string PathText(const std::filesystem::path& file)
{
    const std::wstring& wide = file.native();
    if (std::all_of(wide.begin(), wide.end(), [](wchar_t c) { return c <= 0xFF; }))
        return std::string(wide.begin(), wide.end());
    return WideToUtf8(wide.data(), wide.size());
}

} // namespace qx

namespace qx {

std::uint64_t RandomBits()
{
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) | device();
}

std::optional<int> TerminalColumns(int stream)
{
    const DWORD which = stream == 2 ? STD_ERROR_HANDLE : stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(which), &info))
        return std::nullopt;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace qx
