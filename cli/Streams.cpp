#include "Streams.h"

#include "formats/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

bool StdoutClosed = false;
int LastWriteErrno = 0;

} // namespace

void PrepareStandardStreams()
{
    StdoutClosed = HoldStandardStreams();
    IgnoreBrokenPipe();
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

bool StderrIsTerminal() { return TerminalColumns(2).has_value(); }

std::optional<int> StdoutColumns() { return TerminalColumns(1); }
std::optional<int> StderrColumns() { return TerminalColumns(2); }

} // namespace qx
