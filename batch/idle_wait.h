#pragma once

// RemoteAccess keeps a semaphore file RABUSY.<node> in its semaphore
// directory while a caller is on that node. The nightly run can wait for the
// board to be idle before it replaces the door's files.
//
// A node that crashed (the emulator killed, the host rebooted) leaves its
// RABUSY behind, and it would hold up every night: so the wait names what it
// waited on, and may pass over files that nobody has changed for hours. The
// directory is the board's, which a less trusted user may write: each file is
// judged by its entry's own status (a link is not followed), and a look keeps
// only the few names it can show, however many files lie there.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/run_options.h"

namespace batch {

// How many of the files still there at the limit are named.
constexpr std::size_t kShownSemaphoreFiles = 16;

// A RABUSY.* file as a look found it.
struct SemaphoreFile {
  std::string path;         // the host path, absolute where the directory could be made so
  std::int64_t age_seconds;  // since it was last changed; 0 for a time to come
};

// The files a look found the board busy with.
struct BusySemaphores {
  // The first kShownSemaphoreFiles in byte order of their names, so that what
  // is shown does not depend on the order of the directory.
  std::vector<SemaphoreFile> shown;
  std::int64_t more = 0;  // the others
};

struct IdleWait {
  std::int32_t minutes = 0;
  // A file last changed more than this many hours ago does not hold up the run.
  std::optional<std::int32_t> stale_after_hours;
  IdleTiming timing;
  // Called once, when the first look finds the board busy.
  std::function<void()> on_wait;
  // Called once for each file passed over, the first kShownSemaphoreFiles of
  // them, before on_wait at the first look.
  std::function<void(const SemaphoreFile&)> on_pass_over;
};

// None as soon as no RABUSY.* file but those passed over is in
// `semaphore_directory` (a host or DOS path ending in its separator), looking
// again every timing.poll; the files of the last look when some are still
// there after `minutes` of timing.minute. A directory that cannot be read
// holds none. An exit signal ends the wait with common::Interrupted.
std::optional<BusySemaphores> WaitForIdleBoard(std::string_view semaphore_directory, const IdleWait& wait);

// "PATH, last changed 27 hour(s) 5 minute(s) ago", as a console line's code
// page 437 text: no byte of a planted name reaches the terminal as a control.
std::string LastChangedText(const SemaphoreFile& file);

}  // namespace batch
