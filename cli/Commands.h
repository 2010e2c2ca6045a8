#pragma once

#include "CommandLine.h"

#include <functional>
#include <string>
#include <thread>

namespace qx {

// The commands, each run on arguments the command line has read. Each returns its outcome, which main
// turns into the exit status.
TOutcome RunInfo(const TJobArgs& args);

// Starts a thread running `work`; throws std::system_error when the system refuses one (a limit on
// threads or on memory). -j's threads are started through one of these.
using TStartThread = std::function<std::thread(std::function<void()>)>;
// The system's own.
std::thread StartThread(std::function<void()> work);

TOutcome RunGenerate(const TJobArgs& args, const TStartThread& start = StartThread);
TOutcome RunSample(const TSampleArgs& args);

} // namespace qx
