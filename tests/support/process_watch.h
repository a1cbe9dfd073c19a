#pragma once

// What the kernel shows of another process (or of a thread of this one, by
// its thread id) in /proc, for tests that wait until it has reached a state
// (support/event_wait.h's WaitUntil): which files it holds open, whether it
// sleeps, how often it has blocked.

#include <sys/types.h>

#include <filesystem>

namespace testing_support {

// True while `task` sleeps in nanosleep or clock_nanosleep: the programs'
// waits (for the writer lock, for a file's other openers) sleep between
// their tries, so a task seen there has tried once and found the way
// blocked.
bool Sleeping(pid_t task);

// How many times `task` has given up the processor of its own accord (its
// voluntary context switches): each sleep of a wait counts one, so two more
// than at some instant means one whole try made after it.
long TimesBlocked(pid_t task);

// True when process `pid` has the file at `path` open (by device and inode,
// whatever name it used).
bool HasOpen(pid_t pid, const std::filesystem::path& path);

}  // namespace testing_support
