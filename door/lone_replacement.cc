#include "door/lone_replacement.h"

#include <chrono>
#include <thread>

namespace door {

namespace {

// How long a door that looked the file's name up before the rename may take
// to reach its open and so show itself on the old file's lease.
constexpr std::chrono::milliseconds kLookupGrace{5};

}  // namespace

bool KeepReplacement(const WriteLease& old_lease, const WriteLease& new_lease) {
  std::this_thread::sleep_for(kLookupGrace);
  return !(old_lease.Broken() && new_lease.Held() && !new_lease.Broken());
}

bool LeaseBrokenEvery(const WriteLease& lease, std::int64_t record_number) {
  constexpr std::int64_t kRecordsPerCheck = 4096;
  return record_number > 0 && record_number % kRecordsPerCheck == 0 && lease.Broken();
}

}  // namespace door
