#include "common/run_main.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <string>

#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/error.h"
#include "common/output.h"
#include "common/privileges.h"
#include "common/signals.h"

namespace common {

namespace {

// Standard output is flushed as far as it goes first, so the report follows
// what the run wrote.
int Report(const RuntimeError& error) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", error.Report().c_str());
  // A DOS path is read on the host through a drive variable or from the
  // current directory: the line after says where that was.
  const std::string note = HostPathNote(error.File());
  if (!note.empty()) std::fprintf(stderr, "%s\n", Cp437ToUtf8(note).c_str());
  return error.Code();
}

}  // namespace

int RunMain(const std::function<int()>& run) {
  std::signal(SIGPIPE, SIG_IGN);
  CatchExitSignals();
  try {
    RunAsDirectoryOwner();
    const int code = run();
    FlushOutput();
    return code;
  } catch (const RuntimeError& error) {
    return Report(error);
  } catch (const std::bad_alloc&) {
    // A board too large for this machine's memory gets DOS's report. Every
    // rewrite goes through a temporary file and a posting run changes no
    // account before its journal is complete, so a stop here leaves the data
    // files as they were.
    return Report(RuntimeError(kHeapOverflow, "heap overflow", ""));
  } catch (const Interrupted& interrupted) {
    // Nothing was cut in half: the exit signals are noticed only at a wait
    // or a blocked call.
    std::fflush(stdout);
    return interrupted.ExitCode();
  }
}

}  // namespace common
