#pragma once

#include "JobFileArgs.h"
#include "generate/Projection.h"
#include "sample/SampleJob.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// Exit statuses; the manual page and --help list them.
inline constexpr int ExitDone = 0;
inline constexpr int ExitError = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitOverCapacity = 3;
inline constexpr int ExitReportLost = 4;
inline constexpr int ExitLockBusy = 5;

// The most jobs -j runs at once.
inline constexpr int MaxParallelJobs = 256;

// What `info` and `generate` are asked to do.
struct TJobArgs {
    std::vector<std::string> Files;
    std::vector<std::string> Keeps; // FONT=GROUPS, each already checked to have that form
    std::uint64_t Capacity = MemoryCapacity;
    bool CapacityGiven = false; // else the job file's capacity, if it names one
    bool Json = false;
    bool Quiet = false;
    bool Wide = false; // tables with every column and every name whole, however wide
    TJobFileArgs JobFile;
    // generate
    bool Fit = false;
    bool DryRun = false;
    bool NoSync = false;
    bool NoWait = false;
    std::string OutputDir; // empty: the outputs beside the input
    // Several jobs: how many run at once (0: one per processor).
    int Parallel = 1;
    // Several jobs: each reports in one line instead of its tables (set by the run, not an option).
    bool Summary = false;
    // Jobs run in parallel: where a job's progress goes, step by step (set by the run, not an option).
    std::function<void(int)> Progress;
};

// What `sample` is asked to do.
struct TSampleArgs {
    std::string Dir;
    double SizeMiB = 1;
    TSampleShape Shape = TSampleShape::Sample;
    bool Quiet = false;
};

enum class TCommand { Info, Generate, Sample };

// qxfont's commands and options, defined once with CLI11: the parser, the help, the usage lines and the
// suggestions for a slip all come from these definitions.
class TCommandLine {
public:
    TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    // Reads the arguments into Job or Sample. Returns an exit status when the run ends here: help or the
    // version printed, or a usage error said (on stderr, and as JSON on stdout when --json was given).
    std::optional<int> Parse(int argc, const char* const* argv);

    TCommand Command() const;
    TJobArgs Job;
    TSampleArgs Sample;

private:
    void DefineJobCommands();
    void DefineSampleCommand();
    void DefineHelpCommand();
    int PrintHelp(const CLI::App& app);
    int SayUsageError(const CLI::ParseError& e, const std::vector<std::string>& args);

    std::shared_ptr<CLI::Formatter> formatter_;
    CLI::App app_;
    CLI::App* info_ = nullptr;
    CLI::App* generate_ = nullptr;
    CLI::App* sample_ = nullptr;
    CLI::App* help_ = nullptr;
    std::string helpTopic_;
    std::vector<std::string> afterFiles_; // never filled: lets "--" end the options after a file
    std::string shape_ = "sample";
};

} // namespace qx
