// qxfont: the QX Font Editor's job from a terminal.
#include "CommandLine.h"
#include "Commands.h"
#include "Streams.h"
#include "formats/FileSystem.h"

int main(int argc, char** argv)
{
    using namespace qx;
    PrepareStandardStreams();
    TCommandLine commandLine;
    TUtf8Arguments arguments(argc, argv);
    if (const auto status = commandLine.Parse(arguments.Count(), arguments.Values()))
        return *status;
    switch (commandLine.Command()) {
    case TCommand::Info: return RunInfo(commandLine.Job);
    case TCommand::Generate: return RunGenerate(commandLine.Job);
    case TCommand::Sample: return RunSample(commandLine.Sample);
    }
    return ExitError;
}
