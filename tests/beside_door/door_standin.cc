// A stand-in for the door, as a DOS program under an emulator uses
// DEPOSIT.DAT: each session opens the file by name (an emulator's DOS handle
// is an open descriptor of the real file), keeps it open for a random span,
// reads one record, adds 1 to its KByte balance and writes it back by record
// number, or appends an account at the end as it finds it, and closes. One
// session in eight appends a transaction of today to BANKBOOK.DAT instead. It
// uses no lock of the tools: what it does is what a door does.
//
// Every change it made is logged, one line each, so the test can check that
// none was lost: "ADD name", "APPEND name", "HISTORY name"; "REPLACED" for a session whose
// open file was no longer DEPOSIT.DAT when it closed it (renamed over or
// removed while held); "WAITED" for an open that took more than 2 ms.
//
//   door_standin STOP_FILE LOG SEED MAX_HOLD_MS MAX_GAP_MS
//
// It runs in the current directory until STOP_FILE exists.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr long kRecordSize = 151;
constexpr long kNameOffset = 0;
constexpr long kKByteOffset = 44;
// BANKBOOK.DAT: the transaction's date, "MM-DD-YY", at byte 36.
constexpr long kHistorySize = 121;
constexpr long kHistoryDateOffset = 36;

std::string NameOf(const unsigned char* record) {
  unsigned length = record[kNameOffset];
  if (length > 35) length = 35;
  return std::string(reinterpret_cast<const char*>(record + kNameOffset + 1), length);
}

std::int32_t Get32(const unsigned char* at) {
  return static_cast<std::int32_t>(at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24);
}

void Put32(unsigned char* at, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

void PutText(unsigned char* at, const std::string& text) {
  at[0] = static_cast<unsigned char>(text.size());
  std::memcpy(at + 1, text.data(), text.size());
}

// A new account as the door makes one: its name, 1 KByte so that it is not
// empty, today's dates, Allow Rob "ask".
void NewAccount(unsigned char* record, const std::string& name) {
  std::memset(record, 0, kRecordSize);
  PutText(record, name);
  Put32(record + kKByteOffset, 1);
  for (long date : {48, 57, 66, 75}) PutText(record + date, "12-20-26");
  record[100] = 2;
}

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  return std::string(text, std::strftime(text, sizeof text, "%m-%d-%y", &local));
}

bool Touched(const std::string& name) {
  return name.rfind("Caller ", 0) == 0 || name.rfind("Door New ", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: door_standin STOP_FILE LOG SEED MAX_HOLD_MS MAX_GAP_MS\n");
    return 64;
  }
  const char* stop = argv[1];
  std::FILE* log = std::fopen(argv[2], "w");
  if (log == nullptr) return 65;
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  const int max_hold = std::atoi(argv[4]);
  const int max_gap = std::atoi(argv[5]);
  auto span = [&](int most) { return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, most)(random)); };
  int made = 0, gone = 0, written = 0;
  unsigned char record[kRecordSize];
  while (access(stop, F_OK) != 0) {
    std::this_thread::sleep_for(span(max_gap));
    // One session in eight adds a transaction to the history instead.
    const bool history = std::uniform_int_distribution<int>(0, 7)(random) == 0;
    const char* file = history ? "BANKBOOK.DAT" : "DEPOSIT.DAT";
    const auto asked = std::chrono::steady_clock::now();
    const int fd = open(file, O_RDWR);
    // An open that a tool's lease held up shows as a wait of milliseconds.
    if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(2)) std::fprintf(log, "WAITED\n");
    if (fd < 0) {
      std::fprintf(log, "OPEN FAILED %s\n", std::strerror(errno));
      std::fflush(log);
      continue;
    }
    struct stat opened;
    fstat(fd, &opened);
    const long count = static_cast<long>(opened.st_size) / kRecordSize;
    std::this_thread::sleep_for(span(max_hold / 2));
    const int action = std::uniform_int_distribution<int>(0, 99)(random);
    if (history) {
      unsigned char entry[kHistorySize] = {};
      char name[36];
      std::snprintf(name, sizeof name, "Door History %04d", written++);
      PutText(entry, name);
      PutText(entry + kHistoryDateOffset, Today());
      const long entries = static_cast<long>(opened.st_size) / kHistorySize;
      if (pwrite(fd, entry, kHistorySize, entries * kHistorySize) == kHistorySize)
        std::fprintf(log, "HISTORY %s\n", name);
    } else if (action < 8 && made < 1000) {
      char name[36];
      std::snprintf(name, sizeof name, "Door New %04d", made++);
      NewAccount(record, name);
      if (pwrite(fd, record, kRecordSize, count * kRecordSize) == kRecordSize)
        std::fprintf(log, "APPEND %s\n", name);
    } else if (action < 12) {
      char name[36];
      std::snprintf(name, sizeof name, "Gone %04d", gone++);
      NewAccount(record, name);
      if (pwrite(fd, record, kRecordSize, count * kRecordSize) == kRecordSize)
        std::fprintf(log, "APPEND %s\n", name);
    } else if (count > 0) {
      const long n = std::uniform_int_distribution<long>(0, count - 1)(random);
      if (pread(fd, record, kRecordSize, n * kRecordSize) == kRecordSize && Touched(NameOf(record))) {
        Put32(record + kKByteOffset, Get32(record + kKByteOffset) + 1);
        if (pwrite(fd, record, kRecordSize, n * kRecordSize) == kRecordSize)
          std::fprintf(log, "ADD %s\n", NameOf(record).c_str());
      }
    }
    std::this_thread::sleep_for(span(max_hold / 2));
    struct stat held, named;
    fstat(fd, &held);
    if (held.st_nlink == 0 || stat(file, &named) != 0 || named.st_ino != opened.st_ino)
      std::fprintf(log, "REPLACED\n");
    std::fflush(log);
    close(fd);
  }
  std::fclose(log);
  return 0;
}
