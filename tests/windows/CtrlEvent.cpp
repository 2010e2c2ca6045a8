// Ctrl+C or Ctrl+Break for a run, for the Windows tests: `qxfont-ctrl c|break TEXT PROGRAM [ARGUMENTS...]`
// starts PROGRAM, passes on its standard error, and once that has said TEXT (the run is where stopping it
// means something, such as waiting for a job's lock) sends it the event, waits for it to end and prints
// "exit 0x<its exit code>" on standard output. Exit status 0 when the event was sent and the program ended
// within 30 seconds, 1 otherwise (said on standard error).
//
// How the event reaches the program:
// - The helper makes a console of its own, shared only with PROGRAM, so an event sent to it reaches no
//   other process. (Under Wine started without a terminal there is no console at all otherwise.)
// - PROGRAM runs in the helper's process group, not one of its own: a group made with
//   CREATE_NEW_PROCESS_GROUP starts with Ctrl+C turned off, and a program started that way was asked to
//   ignore it (qxfont leaves that as it is). Under Wine, such a group ignores Ctrl+Break too. The helper
//   keeps the events sent to the group from ending itself.
// - Ctrl+C goes through the console (GenerateConsoleCtrlEvent). So does Ctrl+Break where the console
//   supports it; Wine's (as of Wine 8) refuses CTRL_BREAK_EVENT, and then the event is delivered the way
//   Windows' console host delivers every event: a thread started in the process at kernel32's CtrlRoutine,
//   which calls the process's handlers.
#include "support/WindowsCommandLine.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

BOOL WINAPI KeepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

HANDLE Inheritable(DWORD which)
{
    HANDLE h = ::GetStdHandle(which);
    if (h != nullptr && h != INVALID_HANDLE_VALUE)
        ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

bool SendEvent(DWORD event, HANDLE process)
{
    if (::GenerateConsoleCtrlEvent(event, 0))
        return true;
    const auto routine =
        reinterpret_cast<LPTHREAD_START_ROUTINE>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine"));
    if (routine == nullptr)
        return false;
    std::fprintf(stderr, "qxfont-ctrl: the console refused the event; sent as the console host does\n");
    // The event is the thread's parameter, a number carried in a pointer.
    void* parameter = reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)); // NOLINT(performance-no-int-to-ptr)
    HANDLE thread = ::CreateRemoteThread(process, nullptr, 0, routine, parameter, 0, nullptr);
    if (thread == nullptr)
        return false;
    ::CloseHandle(thread);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4 || (std::wcscmp(argv[1], L"c") != 0 && std::wcscmp(argv[1], L"break") != 0)) {
        std::fprintf(stderr, "usage: qxfont-ctrl c|break TEXT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const DWORD event = std::wcscmp(argv[1], L"c") == 0 ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, argv[2], -1, text.data(), n, nullptr, nullptr);
    text.resize(std::strlen(text.c_str()));
    std::wstring command;
    for (int i = 3; i < argc; ++i)
        command += (i > 3 ? L" " : L"") + qx::test::CommandLineArgument(argv[i]);

    // The program's standard input and output are the helper's; its standard error comes through a pipe.
    HANDLE in = Inheritable(STD_INPUT_HANDLE);
    HANDLE out = Inheritable(STD_OUTPUT_HANDLE);
    ::FreeConsole();
    if (!::AllocConsole()) {
        std::fprintf(stderr, "qxfont-ctrl: no console (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::SetConsoleCtrlHandler(KeepRunning, TRUE);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!::CreatePipe(&errRead, &errWrite, &inherit, 0))
        return 1;
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "qxfont-ctrl: cannot start the program (error %lu)\n", ::GetLastError());
        return 1;
    }
    ::CloseHandle(errWrite);

    // Passes on what the program says until it has said `text`, then sends the event.
    std::string said;
    bool sent = false;
    char buffer[4096];
    DWORD got = 0;
    while (!sent && ::ReadFile(errRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        std::fwrite(buffer, 1, got, stderr);
        std::fflush(stderr);
        said.append(buffer, got);
        if (said.find(text) == std::string::npos)
            continue;
        if (!SendEvent(event, child.hProcess)) {
            std::fprintf(stderr, "qxfont-ctrl: the event could not be sent (error %lu)\n", ::GetLastError());
            ::TerminateProcess(child.hProcess, 1);
            return 1;
        }
        sent = true;
    }
    const bool ended = ::WaitForSingleObject(child.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended)
        ::TerminateProcess(child.hProcess, 1);
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    while (::ReadFile(errRead, buffer, sizeof buffer, &got, nullptr) && got > 0) // what it said last
        std::fwrite(buffer, 1, got, stderr);
    std::printf("exit 0x%08lX\n", code);
    std::fflush(stdout);
    if (!sent)
        std::fprintf(stderr, "qxfont-ctrl: the program ended without saying \"%s\"\n", text.c_str());
    else if (!ended)
        std::fprintf(stderr, "qxfont-ctrl: the program did not end within 30 seconds of the event\n");
    return sent && ended ? 0 : 1;
}
