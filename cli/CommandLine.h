#pragma once

#include "JobFileArgs.h"
#include "Outcome.h"
#include "generate/Projection.h"
#include "sample/SampleJob.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The most jobs -j runs at once.
inline constexpr int MaxParallelJobs = 256;

// What `info` and `generate` are asked to do: the options as typed, nothing the run works out from them.
struct TJobArgs {
    std::vector<std::string> Files;
    std::vector<std::string> Keeps; // FONT=SPEC, each already checked to have that form
    std::vector<std::string> Maps;  // fonts whose character map the report shows: an index, a name or "all"
    // info: FONT:CODES, each already checked to have that form; the glyphs drawn instead of the report
    std::vector<std::string> Glyphs;
    bool MsbFirst = false;          // the glyphs' words drawn most significant bit first
    std::vector<std::string> Texts; // --text: the text files every used font keeps the characters of
    std::string TextEncoding;       // --text-encoding as typed (checked to name one); empty: not given
    std::uint64_t Capacity = MemoryCapacity;
    bool CapacityGiven = false; // else the job file's capacity, if it names one
    bool Json = false;
    bool Quiet = false;
    bool Wide = false; // tables with every column and every name whole, however wide
    TJobFileArgs JobFile;
    // --against OLD.qxjob: the choice compared with the one this older job file gives ("-": standard input)
    std::string Against;
    bool AgainstAll = false; // --all: the comparison lists every used font
    // generate
    bool Fit = false;
    bool DryRun = false;
    bool Check = false; // compare the pair on disk with what the run makes, writing nothing
    bool NoSync = false;
    bool NoWait = false;
    std::string OutputDir; // empty: the outputs beside the input
    // Several jobs: how many run at once (0: one per processor).
    int Parallel = 1;
};

// What `sample` is asked to do.
struct TSampleArgs {
    std::string Dir;
    std::uint64_t Bytes = DefaultSampleBytes; // the font data's size
    TSampleShape Shape = TSampleShape::Sample;
    bool Quiet = false;
    bool Force = false; // replace a job that is there already
};

enum class TCommand { Info, Generate, Sample };

// qxfont's commands and options, defined once with CLI11: the parser, the help, the usage lines and the
// suggestions for a slip all come from these definitions.
class TCommandLine {
public:
    TCommandLine();
    TCommandLine(const TCommandLine&) = delete;
    TCommandLine& operator=(const TCommandLine&) = delete;

    // Reads the arguments into Job or Sample. Returns the outcome when the run ends here: help or the
    // version printed, or a usage error said (on stderr, and as JSON on stdout when --json was given).
    std::optional<TOutcome> Parse(int argc, const char* const* argv);

    TCommand Command() const;
    TJobArgs Job;
    TSampleArgs Sample;

private:
    static constexpr const char* DefaultShape = "sample";

    // A command's options, defined once.
    void DefineOptions(CLI::App* command);
    void DefineAllOptions();
    void DefineJobOptions(CLI::App* command);
    void DefineGenerateOptions();
    void DefineInfoOptions();
    void DefineChoiceOptions(CLI::App* command);
    void DefineSampleOptions();
    void DefineHelpCommand();
    // What a clean parse leads to: help asked for by command, or the run.
    std::optional<TOutcome> Parsed();
    TOutcome PrintHelp(const CLI::App& app);
    TOutcome SayUsageError(const CLI::ParseError& e, const std::vector<std::string>& args);

    std::shared_ptr<CLI::Formatter> formatter_;
    CLI::App app_;
    CLI::App* info_ = nullptr;
    CLI::App* generate_ = nullptr;
    CLI::App* sample_ = nullptr;
    CLI::App* help_ = nullptr;
    std::string helpTopic_;
    std::vector<std::string> afterFiles_; // never filled: lets "--" end the options after a file
    std::string shape_ = DefaultShape;
    std::vector<CLI::App*> defined_; // the commands whose options are defined
};

} // namespace qx
