// qxfont: the QX Font Editor's job from a terminal.
#include "CommandLine.h"
#include "Commands.h"
#include "Streams.h"
#include "formats/FileSystem.h"

#include <utility>

int main(int argc, char** argv)
{
    using namespace qx;
    PrepareStandardStreams();
    TUtf8Arguments arguments(argc, argv);
    TCommand command = TCommand::Generate;
    TJobArgs job;
    TSampleArgs sample;
    {
        // The parser's definitions go before the run: the memory they held serves the run's buffers, which
        // then touch fewer fresh pages.
        TCommandLine commandLine;
        if (const auto ended = commandLine.Parse(arguments.Count(), arguments.Values()))
            return ExitStatus(*ended);
        command = commandLine.Command();
        job = std::move(commandLine.Job);
        sample = std::move(commandLine.Sample);
    }
    TOutcome outcome = TOutcome::Fault;
    switch (command) {
    case TCommand::Info: outcome = RunInfo(job); break;
    case TCommand::Generate: outcome = RunGenerate(job); break;
    case TCommand::Sample: outcome = RunSample(sample); break;
    }
    return ExitStatus(outcome);
}
