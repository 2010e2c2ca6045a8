#pragma once

#include "CommandLine.h"

#include <string>

namespace qx {

// The commands, each run on arguments the command line has read. Each returns its exit status.
int RunInfo(const TJobArgs& args);
int RunGenerate(const TJobArgs& args);
int RunSample(const TSampleArgs& args);

} // namespace qx
