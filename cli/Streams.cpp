#include "Streams.h"

#include "formats/FileSystem.h"
#include "formats/Text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

bool StdoutClosed = false;
thread_local int LastWriteErrno = 0;
thread_local TCapturedOutput* Captured = nullptr;
// Standard output's reader went away: the report has ended.
std::atomic<bool> ReaderGone{false};

// The process's own standard output and error.
class TProcessStreams final : public TStandardStreams {
public:
    int Out(const std::string& text) override
    {
        if (StdoutClosed)
            return EBADF;
        errno = 0;
        std::fwrite(text.data(), 1, text.size(), stdout);
        if (std::fflush(stdout) == 0 && !std::ferror(stdout))
            return 0;
        return errno != 0 ? errno : -1; // -1: the stream failed without saying why
    }
    void Err(const std::string& text) override
    {
        std::fwrite(text.data(), 1, text.size(), stderr); // one call: a line of its own among other threads'
        std::fflush(stderr);
    }
};

TProcessStreams ProcessStreams;
std::atomic<TStandardStreams*> Streams{&ProcessStreams};

} // namespace

TStandInStreams::TStandInStreams(TStandardStreams& streams) : previous_(Streams.exchange(&streams))
{
    ReaderGone = false;
}

TStandInStreams::~TStandInStreams()
{
    Streams = previous_;
    ReaderGone = false;
}

void PrepareStandardStreams()
{
    StdoutClosed = HoldStandardStreams();
    IgnoreBrokenPipe();
}
// Remembers the earlier target, so captures can nest. They must end in reverse order, on the
// thread that began them, and the target must outlive the capture.
TCaptureOutput::TCaptureOutput(TCapturedOutput& into) : previous_(Captured) { Captured = &into; }

TCaptureOutput::~TCaptureOutput() { Captured = previous_; }

bool WriteOut(const std::string& text)
{
    if (Captured != nullptr) {
        Captured->Out += text;
        return true;
    }
    if (ReaderGone)
        return true;
    LastWriteErrno = Streams.load()->Out(text);
    if (LastWriteErrno == EPIPE) {
        ReaderGone = true;
        LastWriteErrno = 0;
    }
    return LastWriteErrno == 0;
}

std::string WriteFailure()
{
    return std::string("cannot write the report to standard output: ") +
           (LastWriteErrno > 0 ? std::strerror(LastWriteErrno) : "write error");
}

std::string ErrorMessage(const QxError& e)
{
    std::string message = e.what();
    const std::string raw = PathText(e.File());
    if (!raw.empty() && message.compare(0, raw.size() + 4, raw + " is ") == 0)
        message.erase(0, raw.size() + 4);
    else if (!raw.empty() && message.compare(0, 3, "is ") == 0)
        message.erase(0, 3);
    if (message == "a directory")
        message += ", not a file";
    if (message.size() > 1 && message.back() == '.' && message[message.size() - 2] != '.')
        message.pop_back();
    return message;
}

std::string ErrorLine(const QxError& e)
{
    std::string message = ErrorMessage(e);
    const std::string raw = PathText(e.File());
    if (raw.empty())
        return message;
    const std::string name = EscapeControls(raw);
    if (message.compare(0, raw.size(), raw) == 0) // a message that names the file itself
        return name + message.substr(raw.size());
    // Several faults, one a line, each with its file.
    std::string line = (e.Action().empty() ? "" : e.Action() + " ") + name + ": ";
    for (const char c : message)
        line += c == '\n' ? "\nqxfont: " + name + ": " : std::string(1, c);
    return line;
}

void WriteErr(const std::string& text) { Streams.load()->Err(text); }

void SayErrorNow(const std::string& line) { WriteErr("qxfont: " + line + "\n"); }

void SayError(const std::string& line)
{
    if (Captured != nullptr)
        Captured->Err += "qxfont: " + line + "\n";
    else
        SayErrorNow(line);
}

bool StderrIsTerminal() { return TerminalColumns(2).has_value(); }

std::optional<int> StdoutColumns() { return TerminalColumns(1); }
std::optional<int> StderrColumns() { return TerminalColumns(2); }

namespace {

std::chrono::milliseconds ProgressAfter()
{
    // Only a whole, non-negative number counts: "250" gives 250 ms, while "250ms", "-1" and an
    // empty value give the default.
    if (const char* text = std::getenv("QXFONT_PROGRESS_AFTER_MS"); text != nullptr && *text != '\0') {
        char* end = nullptr;
        const long ms = std::strtol(text, &end, 10);
        if (*end == '\0' && ms >= 0)
            return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(500);
}

// The label of a progress line that fits the terminal's `columns` with "qxfont: " before it and ": 100%"
// after: a line the terminal wraps could not be redrawn in place. A label too long keeps its end (the
// file's name) behind an ellipsis.
std::string FittedLabel(const std::string& label, std::optional<int> columns)
{
    constexpr std::size_t Around = 15; // "qxfont: " and ": 100%", and the last column left free
    if (!columns || Utf8Chars(label) + Around <= static_cast<std::size_t>(std::max(*columns, 0)))
        return label;
    const std::size_t keep = static_cast<std::size_t>(std::max(*columns - static_cast<int>(Around) - 1, 0));
    std::size_t from = label.size();
    for (std::size_t chars = 0; from > 0 && chars < keep;)
        if ((static_cast<unsigned char>(label[--from]) & 0xC0) != 0x80)
            ++chars;
    return "\xE2\x80\xA6" + label.substr(from);
}

} // namespace

TProgressLine::TProgressLine(const std::string& label, bool wanted)
    : label_(FittedLabel(label, StderrColumns())), on_(wanted && StderrIsTerminal()),
      start_(std::chrono::steady_clock::now()), after_(ProgressAfter())
{
}

TProgressLine::~TProgressLine()
{
    if (shown_ && percent_ >= 0) {
        std::fputs("\r\x1B[K", stderr); // the line is gone: what follows starts on a clean one
        std::fflush(stderr);
    }
}

void TProgressLine::Clear()
{
    // A percent_ of -1 means that no line is on the screen.
    if (!shown_ || percent_ < 0)
        return;
    std::fputs("\r\x1B[K", stderr);
    std::fflush(stderr);
    // shown_ stays true, so the next Show redraws at once, without the delay and even at the same
    // percentage.
    percent_ = -1;
}

void TProgressLine::Show(long long done, long long total)
{
    if (!on_ || total <= 0)
        return;
    const int percent = static_cast<int>(std::min<long long>(100, std::max<long long>(0, done * 100 / total)));
    // Skips repeats, so a call for each step costs little output.
    if (percent == percent_)
        return;
    // The delay runs from construction and holds back only the first line.
    if (!shown_ && std::chrono::steady_clock::now() - start_ < after_)
        return;
    shown_ = true;
    percent_ = percent;
    std::fprintf(stderr, "\rqxfont: %s: %d%%", label_.c_str(), percent);
    std::fflush(stderr);
}

} // namespace qx
