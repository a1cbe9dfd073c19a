/*
 * Answers questions about a task from its /proc entries, read afresh on each call. An entry that
 * cannot be opened gives false, or -1 from TimesBlocked.
 */
#include "support/process_watch.h"

#include <sys/stat.h>
#include <sys/syscall.h>

#include <fstream>
#include <string>

namespace testing_support {

namespace {

std::filesystem::path Proc(pid_t task) { return std::filesystem::path("/proc") / std::to_string(task); }

}  // namespace

bool Sleeping(pid_t task) {
  // The number of the call the task is blocked in, or "running".
  std::ifstream in(Proc(task) / "syscall");
  long call = -1;
  if (!(in >> call)) return false;
#ifdef SYS_nanosleep
  if (call == SYS_nanosleep) return true;
#endif
  return call == SYS_clock_nanosleep;
}

long TimesBlocked(pid_t task) {
  std::ifstream in(Proc(task) / "status");
  const std::string key = "voluntary_ctxt_switches:";
  // Only a match at position 0 counts, so the "nonvoluntary_ctxt_switches:" line, which contains
  // the key, is passed over.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return -1;
}

bool HasOpen(pid_t pid, const std::filesystem::path& path) {
  struct stat wanted;
  if (stat(path.c_str(), &wanted) != 0) return false;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Proc(pid) / "fd", ec)) {
    struct stat held;
    // stat follows the descriptor's link to the open file itself, so a different path to it still
    // matches.
    if (stat(entry.path().c_str(), &held) == 0 && held.st_dev == wanted.st_dev && held.st_ino == wanted.st_ino)
      return true;
  }
  return false;
}

}  // namespace testing_support
