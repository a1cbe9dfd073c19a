#pragma once

// What both programs' main does around its run, in one place: the start
// every run needs, and the one place that turns how the run ended into the
// report and the exit status.
//
// - SIGPIPE is ignored: a closed standard output is a failed console write,
//   reported like any other, not a silent death.
// - The exit signals are caught (common/signals.h), and root in a directory
//   of the door's user becomes that user (common/privileges.h), before any
//   file is opened.
// - The run's own status is returned after standard output is flushed.
// - A RuntimeError is reported as «Runtime error N: ...» on standard error
//   and N is the exit status; running out of memory is error 203. Nothing is
//   reported anywhere else. When the error names a DOS path, the line after
//   the report is its host path (common::HostPathNote).
// - common::Interrupted gives 128 + the signal, as a shell reports a program
//   that a signal ended.
//
// All of this happens after the run's scopes are closed, so a full-screen
// view is already gone and a temporary file already removed.

#include <functional>

namespace common {

int RunMain(const std::function<int()>& run);

}  // namespace common
