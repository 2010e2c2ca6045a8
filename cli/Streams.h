#pragma once

#include "formats/QxError.h"

#include <chrono>
#include <optional>
#include <string>

namespace qx {

// Standard output, standard error and the terminal, as qxfont uses them: results go to standard output,
// whatever else is said (notes, warnings, faults, progress) to standard error.

// Run once before anything is written: a descriptor 0, 1 or 2 that was not open is held on the null
// device, so that no file the run opens takes its number; a reader that went away becomes a failed
// write (said as such) instead of a silent death by SIGPIPE.
void PrepareStandardStreams();

// Writes to standard output; false, with the reason in WriteFailure(), when it did not get there whole
// (standard output closed or full). A reader that went away (a closed pipe: `qxfont ... | head -1`)
// ends the report quietly: that write and every one after it are dropped and count as written, so that
// what the run did, not the reader's leaving, decides the exit status.
bool WriteOut(const std::string& text);
// "cannot write the report to standard output: <reason>"
std::string WriteFailure();

// Says "qxfont: <line>" on standard error.
void SayError(const std::string& line);
// An error's message as qxfont says it, in the shape "FILE: message" that ErrorLine gives: a message that
// starts with its file's name loses it ("x.qx is a directory": "a directory, not a file"; "is not a job
// file: ...": "not a job file: ..."), and a sentence's closing period goes.
std::string ErrorMessage(const QxError& e);
// "FILE: message" (or "ACTION FILE: message"), the name escaped for a terminal.
std::string ErrorLine(const QxError& e);
// Writes `text` as it is to standard error (lines already said in full).
void WriteErr(const std::string& text);

// Standard output and error as WriteOut and SayError reach them: a seam, so that a test can stand in for
// them (a pipe whose reader went away, a full device) and hear what is said.
class TStandardStreams {
public:
    virtual ~TStandardStreams() = default;
    // Writes `text` whole to standard output; 0, or the error number of the failure (-1 when unknown).
    virtual int Out(const std::string& text) = 0;
    virtual void Err(const std::string& text) = 0;
};

// While one of these is alive, standard output and error are `streams` on every thread (output that a
// job among several keeps until it ends is still kept first). Also forgets that a reader went away.
class TStandInStreams {
public:
    explicit TStandInStreams(TStandardStreams& streams);
    ~TStandInStreams();
    TStandInStreams(const TStandInStreams&) = delete;
    TStandInStreams& operator=(const TStandInStreams&) = delete;

private:
    TStandardStreams* previous_;
};

// What one job says while several run at once: kept, then said whole when the job ends, so that the lines
// of jobs never mix.
struct TCapturedOutput {
    std::string Out; // for standard output
    std::string Err; // for standard error
};

// While one of these is alive, WriteOut and SayError on this thread add to `into` instead of writing.
class TCaptureOutput {
public:
    explicit TCaptureOutput(TCapturedOutput& into);
    ~TCaptureOutput();
    TCaptureOutput(const TCaptureOutput&) = delete;
    TCaptureOutput& operator=(const TCaptureOutput&) = delete;

private:
    TCapturedOutput* previous_;
};

// Says "qxfont: <line>" on standard error at once, captured or not: for a wait that may go on.
void SayErrorNow(const std::string& line);

// Whether standard error is a terminal (progress is shown only there).
bool StderrIsTerminal();
// The width of the terminal that standard output (or standard error) is, if it is one.
std::optional<int> StdoutColumns();
std::optional<int> StderrColumns();

// The progress of one long piece of work, as "qxfont: LABEL: NN%" on standard error (LABEL cut to its end
// to fit the terminal's width, so that the line is redrawn in place): only when standard
// error is a terminal and the work has gone on for half a second (QXFONT_PROGRESS_AFTER_MS milliseconds
// when set), so that short runs and scripts see nothing. The line is cleared when the work ends.
class TProgressLine {
public:
    TProgressLine(const std::string& label, bool wanted);
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // `done` of `total` steps.
    void Show(long long done, long long total);
    // Takes the line away while other lines are said; the next Show puts it back.
    void Clear();
    // Whether the line can show at all (standard error is a terminal and it was wanted).
    bool On() const noexcept { return on_; }

private:
    std::string label_;
    bool on_;
    bool shown_ = false;
    int percent_ = -1;
    std::chrono::steady_clock::time_point start_;
    std::chrono::milliseconds after_;
};

} // namespace qx
