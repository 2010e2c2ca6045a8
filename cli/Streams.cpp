#include "Streams.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qx {

namespace {

bool StdoutClosed = false;
int LastWriteErrno = 0;

// A descriptor of 0, 1 or 2 that was not open, held on /dev/null. Returns whether standard output was
// closed.
bool HoldStandardDescriptors()
{
    bool stdoutClosed = false;
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            stdoutClosed = true;
        const int held = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held != fd && held >= 0)
            close(held);
    }
    return stdoutClosed;
}

std::optional<int> Columns(int fd)
{
    winsize size{};
    if (isatty(fd) == 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return std::nullopt;
    return static_cast<int>(size.ws_col);
}

} // namespace

void PrepareStandardStreams()
{
    StdoutClosed = HoldStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
}

bool WriteOut(const std::string& text)
{
    if (StdoutClosed) {
        LastWriteErrno = EBADF;
        return false;
    }
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    const bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
    LastWriteErrno = written ? 0 : errno;
    return written;
}

std::string WriteFailure()
{
    return std::string("cannot write the report to standard output: ") +
           (LastWriteErrno != 0 ? std::strerror(LastWriteErrno) : "write error");
}

void SayError(const std::string& line)
{
    const std::string text = "qxfont: " + line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

bool StderrIsTerminal() { return isatty(2) != 0; }

std::optional<int> StdoutColumns() { return Columns(1); }
std::optional<int> StderrColumns() { return Columns(2); }

} // namespace qx
