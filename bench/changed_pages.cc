// Counts the 4 KiB pages of a file that a run changed:
//   changed_pages BEFORE AFTER
// prints the number of pages of AFTER whose bytes differ from BEFORE's at
// the same offset (a page past BEFORE's end counts as changed), the pages a
// run that writes only what changed must put on the disk.

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BEFORE AFTER\n", argv[0]);
    return 2;
  }
  std::FILE* before = std::fopen(argv[1], "rb");
  std::FILE* after = std::fopen(argv[2], "rb");
  if (before == nullptr || after == nullptr) {
    std::perror(before == nullptr ? argv[1] : argv[2]);
    return 2;
  }
  constexpr std::size_t kPage = 4096;
  std::vector<char> a(kPage), b(kPage);
  long long changed = 0;
  for (;;) {
    std::size_t got_b = std::fread(b.data(), 1, kPage, after);
    if (got_b == 0) break;
    std::size_t got_a = std::fread(a.data(), 1, kPage, before);
    if (got_a != got_b || std::memcmp(a.data(), b.data(), got_b) != 0) ++changed;
  }
  std::printf("%lld\n", changed);
  return 0;
}
