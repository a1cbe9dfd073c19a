// The editor's search over a large DEPOSIT.DAT (Edit, Delete, and List with
// a key), as its screens walk it: editor::AccountReader from record 0 to the
// end, each record tested by the screen's rule, with a key that no account
// holds (the whole file is tested), with one that few hold (1,111 of
// 2,000,000, most near the end), and with no test at all (the reads alone).
// Prints the median time of each and the allocations made during the walk,
// with the reader's own runs and with runs of other sizes.
//
//   account_search_bench [accounts [rounds]]   (2000000 9)
// in a scratch directory of its own under TMPDIR (or /tmp).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/record_file.h"
#include "common/text.h"
#include "door/account.h"
#include "editor/account_search.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  long accounts = argc > 1 ? std::atol(argv[1]) : 2000000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") /
                              ("account-search-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  try {
    {
      auto file = common::RecordFile<door::AccountRecord>::Create(door::kAccountFileName);
      for (long i = 0; i < accounts; ++i) {
        door::AccountRecord record = door::InitNewAccount("Caller Number " + std::to_string(i));
        record.TimeBalance.Set(static_cast<std::int32_t>(i % 5000));
        file.Write(record);
      }
      file.Close();
    }
    struct Case {
      const char* what;
      std::string key;
      bool (*matches)(const door::AccountRecord&, std::string_view);
    };
    const Case cases[] = {
        {"Edit, a key no account holds", door::SearchKey("nobody"), door::MatchesSearchKey},
        {"List, a key few hold", door::SearchKey("number 1999"), door::MatchesListKey},
        {"the reads alone, no test", "", [](const door::AccountRecord&, std::string_view) { return false; }},
    };
    const auto time = [&](const Case& c, const editor::WalkShape& shape) {
      std::vector<double> times;
      long found = 0, allocated = 0;
      for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        long before = allocations;
        editor::AccountReader reader(shape);
        found = 0;
        while (reader.NextMatch(c.matches, c.key) != nullptr) ++found;
        allocated = allocations - before;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      std::sort(times.begin(), times.end());
      std::printf("%-34s %5d KiB runs %7.1f ms  %6ld found  %ld allocations in the walk\n", c.what,
                  static_cast<int>(shape.run_records * sizeof(door::AccountRecord) >> 10), times[times.size() / 2],
                  found, allocated);
    };
    std::printf("%ld accounts, median of %d rounds, the file in the page cache\n", accounts, rounds);
    for (const Case& c : cases) time(c, {});
    std::printf("by the size of a run:\n");
    for (const Case& c : cases) {
      for (int kib : {64, 128, 512, 1024, 4096}) {
        editor::WalkShape shape;
        shape.run_records = static_cast<std::int32_t>((kib << 10) / sizeof(door::AccountRecord));
        time(c, shape);
      }
    }
    // For comparison, the walk as it was: a record at a time through the
    // read-ahead, and the stored name upper-cased into a new text.
    {
      const std::string key = door::SearchKey("nobody");
      std::vector<double> times;
      long found = 0, allocated = 0;
      for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        long before = allocations;
        auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
        door::AccountRecord record;
        found = 0;
        for (std::int32_t n = 0, count = file.Count(); n < count; ++n) {
          file.Read(record);
          found += common::UpperText(record.Name.Get()).find(key) != std::string::npos;
        }
        file.Close();
        allocated = allocations - before;
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      std::sort(times.begin(), times.end());
      std::printf("%-34s %7.1f ms  %6ld found  %ld allocations in the walk\n",
                  "Edit, for comparison: record by record", times[times.size() / 2], found, allocated);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::filesystem::remove_all(dir);
    return 1;
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
