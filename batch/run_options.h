#pragma once

// How the unattended run goes: "DIR /MAINT" runs with the defaults, as the
// DOS program did; "--maint" sets the rest from its options.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/writer_lock.h"

namespace batch {

// How often the wait for an idle board looks for callers, and how long its
// minute is (a test makes both short).
struct IdleTiming {
  std::chrono::milliseconds poll{5000};
  std::chrono::milliseconds minute{60000};
};

struct MaintenanceOptions {
  // Reads everything and prints what the run would do; creates, changes and
  // locks nothing, the log included.
  bool dry_run = false;
  // A missing DEPOSIT.MSG stops the run after the account pass, as the DOS
  // program did; otherwise there is nothing to purge and the run goes on.
  bool missing_message_file_stops = true;
  // Only the lines that say why the run stopped (the caller adds its summary).
  bool quiet = false;
  // An account whose user the board has marked deleted counts as gone.
  bool drop_deleted_users = false;
  // Before each replacement the file it replaces stays beside it, under its
  // name with ".bak" added, one generation.
  bool keep_previous = false;
  // Wait while callers are on line (RABUSY.* semaphores), up to this many
  // minutes.
  std::optional<std::int32_t> wait_idle_minutes;
  // The wait passes over a RABUSY.* file last changed more than this many
  // hours ago: what a node that crashed left behind.
  std::optional<std::int32_t> stale_after_hours;
  // The board's users as a list of names, one a line ("-": standard input),
  // in place of CONFIG.RA and USERS.BBS.
  std::optional<std::string> users_from;
  // Where the wait looks for RABUSY.*, in place of CONFIG.RA's directories.
  std::optional<std::string> semaphores;
  IdleTiming idle_timing;
};

// A line of the run's progress: not written under quiet.
void Say(const MaintenanceOptions& options, std::string_view cp437_line = {});
// A line that says why the run stopped: always written.
void SayStop(std::string_view cp437_line);
// The line that says a previous generation was not kept: always written.
void WarnNoPreviousGeneration(std::string_view previous_name);

// How a pass says that it waits for the writer lock: not at all under quiet.
door::LockWaitNotice LockNotice(const MaintenanceOptions& options);

}  // namespace batch
