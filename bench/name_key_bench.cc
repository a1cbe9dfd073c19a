// The name-key table against Abseil's flat_hash_map, on the two jobs the runs
// give it, with names held as in their records:
// - users: enter the keys of U board users, then look up A account names
//   (80% of them a user's name in other case), as the maintenance run does;
// - postings: enter P posted names, then look up A stored names (a tenth of
//   them posted), as the posting run does.
// Abseil is given each key made in a buffer on the stack (ProperText, as the
// rule says), so that neither side allocates per look-up.
//
//   name_key_bench [accounts [users [postings [rounds]]]]   (2000000 500000 200000 7)

#include <absl/container/flat_hash_map.h>
#include <absl/strings/string_view.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "door/name_key_table.h"

namespace {

std::string NameOf(long n, bool upper) {
  std::string name = (upper ? "USER NUMBER " : "user number ") + std::to_string(n * 7919 % 10000019);
  return name;
}

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double Time(const std::function<long()>& job, long& result) {
  auto start = std::chrono::steady_clock::now();
  result = job();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Debian's Abseil has a string_view of its own.
absl::string_view ProperKey(std::string_view name, char* buffer) {
  std::memcpy(buffer, name.data(), name.size());
  common::ProperTextInPlace(buffer, name.size());
  return {buffer, name.size()};
}

// Enters `keys` and looks up `names`; returns the names found.
long OurTable(const std::vector<std::string>& keys, const std::vector<std::string_view>& names) {
  door::NameKeyTable table;
  table.Reserve(keys.size());
  std::vector<std::string_view> views(keys.begin(), keys.end());
  table.InsertRun(views.data(), views.size());
  std::vector<std::int32_t> ids(names.size());
  table.FindRun(names.data(), names.size(), ids.data());
  long found = 0;
  for (std::int32_t id : ids) found += id >= 0;
  return found;
}

long Abseil(const std::vector<std::string>& keys, const std::vector<std::string_view>& names) {
  absl::flat_hash_map<std::string, std::int32_t> table;
  table.reserve(keys.size());
  char buffer[256];
  for (const std::string& key : keys)
    table.try_emplace(std::string(ProperKey(key, buffer)), static_cast<std::int32_t>(table.size()));
  long found = 0;
  for (std::string_view name : names) found += table.contains(ProperKey(name, buffer));
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  long accounts = argc > 1 ? std::atol(argv[1]) : 2000000;
  long users = argc > 2 ? std::atol(argv[2]) : 500000;
  long postings = argc > 3 ? std::atol(argv[3]) : 200000;
  int rounds = argc > 4 ? std::atoi(argv[4]) : 7;

  // The stored names lie in 36-byte slots one after another, as in the
  // records they are read from.
  struct Job {
    const char* name;
    std::vector<std::string> keys;
    std::string stored;
    std::vector<std::string_view> names;
    void Store(const std::string& name) {
      stored.append(name);
      stored.append(36 - name.size(), '\0');
    }
  } jobs[2] = {{"users", {}, {}, {}}, {"postings", {}, {}, {}}};
  for (long i = 0; i < users; ++i) jobs[0].keys.push_back(NameOf(i, false));
  for (long i = 0; i < accounts; ++i)
    jobs[0].Store(i % 5 != 4 ? NameOf(i % users, true) : "Former Caller " + std::to_string(i));
  for (long i = 0; i < postings; ++i) jobs[1].keys.push_back(common::ProperText(NameOf(i * 10, false)));
  for (long i = 0; i < accounts; ++i) jobs[1].Store(common::ProperText(NameOf(i, false)));
  for (Job& job : jobs)
    for (std::size_t at = 0; at < job.stored.size(); at += 36) {
      std::string_view slot(job.stored.data() + at, 36);
      job.names.push_back(slot.substr(0, slot.find('\0')));
    }

  std::printf("%ld accounts, %ld users, %ld postings, median of %d rounds\n", accounts, users,
              postings, rounds);
  for (const Job& job : jobs) {
    const std::vector<std::string_view>& names = job.names;
    std::vector<double> ours, theirs;
    long found_ours = 0, found_theirs = 0;
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(Time([&] { return OurTable(job.keys, names); }, found_ours));
      theirs.push_back(Time([&] { return Abseil(job.keys, names); }, found_theirs));
    }
    if (found_ours != found_theirs) {
      std::fprintf(stderr, "%s: the tables disagree (%ld, %ld)\n", job.name, found_ours, found_theirs);
      return 1;
    }
    double a = Median(ours), b = Median(theirs);
    std::printf("%-9s NameKeyTable %7.1f ms   absl::flat_hash_map %7.1f ms   ratio %.2f  (%ld found)\n",
                job.name, a, b, b / a, found_ours);
  }
  return 0;
}
