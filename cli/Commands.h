#pragma once

#include "CommandLine.h"

#include <string>

namespace qx {

// The commands, each run on arguments the command line has read. Each returns its outcome, which main
// turns into the exit status.
TOutcome RunInfo(const TJobArgs& args);
TOutcome RunGenerate(const TJobArgs& args);
TOutcome RunSample(const TSampleArgs& args);

} // namespace qx
