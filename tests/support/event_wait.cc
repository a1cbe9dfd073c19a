/*
 * Tests the condition before the time limit on each round, so one that already holds returns
 * without sleeping.
 */
#include "support/event_wait.h"

#include <thread>

namespace testing_support {

bool WaitUntil(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
