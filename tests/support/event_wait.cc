#include "support/event_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace testing_support {

using Clock = std::chrono::steady_clock;

bool WaitUntil(const std::function<bool()>& ready) {
  const auto deadline = Clock::now() + kHangGuard;
  while (!ready()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

FileAppearance::FileAppearance(std::filesystem::path folder, std::string name)
    : path_(folder / name), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0 || inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
    throw std::runtime_error("cannot watch " + folder.string());
}

FileAppearance::~FileAppearance() { close(fd_); }

bool FileAppearance::Wait() {
  const auto deadline = Clock::now() + kHangGuard;
  std::error_code ec;
  while (!std::filesystem::exists(path_, ec)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd_, POLLIN, 0};
    poll(&watch, 1, static_cast<int>(left.count()));
    char events[4096];
    while (read(fd_, events, sizeof events) > 0) {
    }
  }
  return true;
}

}  // namespace testing_support
