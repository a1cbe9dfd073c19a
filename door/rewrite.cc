#include "door/rewrite.h"

#include <chrono>

#include "common/signals.h"

namespace door {

namespace {

// How long a door that looked the file's name up before the rename may take
// to reach its open and so show itself on the old file's lease. Both happen
// within the door's one open call, with nothing to wait for in between, so
// the grace only has to cover the door being kept off the processor there.
constexpr std::chrono::milliseconds kLookupGrace{2};

}  // namespace

bool KeepReplacement(const Lease& old_lease, const Lease& new_lease, std::chrono::steady_clock::time_point renamed) {
  const auto left = renamed + kLookupGrace - std::chrono::steady_clock::now();
  if (left > std::chrono::steady_clock::duration::zero()) common::SleepUnlessAsked(left);
  return !(old_lease.Broken() && new_lease.Held() && !new_lease.Broken());
}

}  // namespace door
