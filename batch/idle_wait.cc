#include "batch/idle_wait.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "common/dos_path.h"
#include "common/signals.h"

namespace batch {

bool WaitForIdleBoard(std::string_view semaphore_directory, std::int32_t minutes,
                      const IdleTiming& timing, const std::function<void()>& on_wait) {
  using Clock = std::chrono::steady_clock;
  const std::string pattern = std::string(semaphore_directory) + "RABUSY.*";
  const Clock::time_point deadline = Clock::now() + timing.minute * minutes;
  for (bool first = true;; first = false) {
    if (!common::FileExistsWhole(pattern)) return true;
    if (first) on_wait();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    // SIGTERM (systemd stopping the unit) or SIGINT ends the wait at once,
    // with nothing changed.
    common::SleepUnlessAsked(std::min<Clock::duration>(timing.poll, deadline - now));
  }
}

}  // namespace batch
