// tillpost: credits the minutes of THEBANK.EXT to the accounts of DEPOSIT.DAT.

#include <csignal>
#include <cstdio>
#include <new>

#include "common/error.h"
#include "common/output.h"
#include "common/signals.h"
#include "common/info_request.h"
#include "common/privileges.h"
#include "post/posting_run.h"
#include "tillpost/help_text.h"

int main(int argc, char** argv) {
  // A closed standard output is a failed console write, reported like any
  // other, not a silent death by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // SIGINT, SIGTERM and SIGHUP end the program at its next wait or blocked
  // call, through every destructor (common/signals.h).
  common::CatchExitSignals();
  try {
    // Before any file is opened: root in a directory of the door's user
    // works as that user.
    common::RunAsDirectoryOwner();
    // --help and --version; every other parameter is ignored.
    if (common::AnswerInfoRequest("tillpost", tillpost::HelpLines(), {argv + 1, argv + argc})) return 0;
    post::PostingRun();
    common::FlushOutput();
    return 0;
  } catch (const common::RuntimeError& error) {
    return common::ReportRuntimeError(error);
  } catch (const std::bad_alloc&) {
    // Memory grows only with the names posted; a board that still runs out
    // gets DOS's report, and a run that stops before its journal is complete
    // has changed no account.
    return common::ReportRuntimeError(common::RuntimeError(common::kHeapOverflow, "heap overflow", ""));
  } catch (const common::Interrupted& interrupted) {
    // SIGINT, SIGTERM or SIGHUP at a wait or a blocked call: nothing was cut
    // in half, and what the run had begun is undone or left for the next run.
    std::fflush(stdout);
    return interrupted.ExitCode();
  }
}
