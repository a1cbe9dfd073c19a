#pragma once

// Waiting for what another program (or a thread standing in for one) does,
// instead of sleeping for a span hoped to be long enough. Every wait ends at
// the event; the one time limit, kHangGuard, only turns a hang into a
// failure and is far past anything a loaded machine takes.
//
//   ASSERT_TRUE(WaitUntil([&] { return Sleeping(run.Pid()); }));

#include <chrono>
#include <functional>

namespace testing_support {

inline constexpr std::chrono::seconds kHangGuard{30};

// Asks `ready` again and again (every millisecond) until it holds; false
// when kHangGuard passed first. For states that no descriptor reports, such
// as a process's entries in /proc (support/process_watch.h).
bool WaitUntil(const std::function<bool()>& ready);

}  // namespace testing_support
