#pragma once

// RemoteAccess keeps a semaphore file RABUSY.<node> in its semaphore
// directory while a caller is on that node. The nightly run can wait for the
// board to be idle before it replaces the door's files.

#include <cstdint>
#include <functional>
#include <string_view>

#include "batch/run_options.h"

namespace batch {

// True as soon as no RABUSY.* file is in `semaphore_directory` (a host or DOS
// path ending in its separator), looking again every timing.poll; false when
// one is still there after `minutes` of timing.minute. `on_wait` is called
// once, when the first look finds the board busy. An exit signal ends the
// wait with common::Interrupted.
bool WaitForIdleBoard(std::string_view semaphore_directory, std::int32_t minutes,
                      const IdleTiming& timing, const std::function<void()>& on_wait);

}  // namespace batch
