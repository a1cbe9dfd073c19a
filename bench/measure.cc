// Runs one command and prints what the benchmarks compare:
//   measure COMMAND [ARGS...]
// prints "WALL_US PEAK_RSS_KB WRITE_BYTES" on standard error after the
// command has ended (its own output goes where the caller sends it), and
// exits with the command's status.
// - WALL_US: microseconds from just before the start to the end.
// - PEAK_RSS_KB: the largest resident set of the command or of any program
//   it waited for (ru_maxrss): its own memory and every page of a file it had
//   mapped and touched, page cache mapped for writing included.
// - WRITE_BYTES: the bytes the kernel charged to the command and the programs
//   it waited for as sent to the disk (write_bytes of /proc/PID/io, which
//   rusage gives as ru_oublock in units of 512 bytes). A page is charged when
//   it is first dirtied, a written file page or large folio as a whole, so
//   this is what the run makes the disk write, whenever the write-back comes.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  std::fprintf(stderr, "%lld %ld %lld\n", static_cast<long long>(wall), usage.ru_maxrss,
               static_cast<long long>(usage.ru_oublock) * 512);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
