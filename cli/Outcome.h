#pragma once

namespace qx {

// How a command ended, as a value: each job returns one, and main alone turns the run's into the exit
// status (the enumerators are the statuses the manual page and --help list).
enum class TOutcome {
    Done = 0,         // done (and the output fits; info: no fault found, fits or not)
    Fault = 1,        // an error, nothing written (info: a fault found)
    UsageError = 2,   // the command line was not understood
    OverCapacity = 3, // written (or computed) but over the capacity, or --fit cannot make it fit
    ReportLost = 4,   // the pair was written but the report could not be
    LockBusy = 5,     // --no-wait and another run holds the job's lock
    Stale = 6,        // generate --check: the pair on disk is not what the job makes, or is missing
};

constexpr int ExitStatus(TOutcome outcome) { return static_cast<int>(outcome); }

// Of the outcomes of several jobs, the one a script should see: a usage error over an error, over a
// report that could not be written, over a lock held by another run, over a stale pair, over an output
// too large, over success.
constexpr TOutcome Worst(TOutcome a, TOutcome b)
{
    constexpr auto rank = [](TOutcome o) {
        switch (o) {
        case TOutcome::Done: return 0;
        case TOutcome::OverCapacity: return 1;
        case TOutcome::Stale: return 2;
        case TOutcome::LockBusy: return 3;
        case TOutcome::ReportLost: return 4;
        case TOutcome::Fault: return 5;
        case TOutcome::UsageError: return 6;
        }
        return 7;
    };
    return rank(b) > rank(a) ? b : a;
}

} // namespace qx
