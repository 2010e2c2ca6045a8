// Another program holding a file, for the Windows tests: `qxfont-hold open FILE SECONDS` keeps FILE open
// without leave for others to write or delete it; `qxfont-hold lock FILE SECONDS` holds the lock of a job
// as a run does. It says "held" once it holds the file, then waits.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
        return 2;
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    HANDLE h = ::CreateFileW(argv[2], GENERIC_READ | (lock ? GENERIC_WRITE : 0),
                             lock ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                             lock ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    OVERLAPPED at{};
    if (lock && !::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at))
        return 1;
    std::puts("held");
    std::fflush(stdout);
    ::Sleep(static_cast<DWORD>(std::wcstoul(argv[3], nullptr, 10) * 1000));
    ::CloseHandle(h);
    return 0;
}
