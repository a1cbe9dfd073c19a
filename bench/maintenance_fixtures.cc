// Writes the data files of a large board for the maintenance benchmark:
//   maintenance_fixtures DIR ACCOUNTS USERS MESSAGES HISTORY
// DIR gets DEPOSIT.CFG, DEPOSIT.DAT, DEPOSIT.MSG and BANKBOOK.DAT, and
// DIR/RA gets CONFIG.RA and USERS.BBS (message base path "C:\RA\", drive C
// being DIR). 80% of the users own an account (their names in other case,
// a tenth of them empty); the other accounts have no user.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Put32(std::string& record, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<char>(v >> (8 * i));
}

void PutText(std::string& record, std::size_t offset, const std::string& text) {
  record[offset] = static_cast<char>(text.size());
  record.replace(offset + 1, text.size(), text);
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::perror(name.c_str());
    std::exit(1);
  }
}

std::string Number(long n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%06ld", n);
  return buffer;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s DIR ACCOUNTS USERS MESSAGES HISTORY\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  long accounts = std::atol(argv[2]), users = std::atol(argv[3]);
  long messages = std::atol(argv[4]), history = std::atol(argv[5]);
  long owners = users * 8 / 10;

  std::string config(304, '\0');
  PutText(config, 170, "DEPOSIT.LOG");
  Put32(config, 292, 365);
  WriteFile(dir + "/DEPOSIT.CFG", config);

  std::string board(6331, '\0');
  PutText(board, 995, "C:\\RA\\");
  WriteFile(dir + "/RA/CONFIG.RA", board);

  std::string bytes;
  for (long i = 0; i < users; ++i) {
    std::string record(1016, 'u');
    PutText(record, 0, "User Number " + Number(i));
    bytes += record;
  }
  WriteFile(dir + "/RA/USERS.BBS", bytes);

  bytes.clear();
  for (long i = 0; i < accounts; ++i) {
    std::string record(151, 'a');
    bool owned = i < owners;
    PutText(record, 0, owned ? "USER NUMBER " + Number(i) : "Former Caller " + Number(i));
    bool empty = owned && i % 10 == 0;
    Put32(record, 40, empty ? 0 : static_cast<std::int32_t>(i % 500));
    Put32(record, 44, empty ? 0 : 1);
    bytes += record;
  }
  WriteFile(dir + "/DEPOSIT.DAT", bytes);

  bytes.clear();
  for (long i = 0; i < messages; ++i) {
    std::string record(144, 'm');
    record[143] = static_cast<char>(i % 4 == 0 ? 1 : 0);
    bytes += record;
  }
  WriteFile(dir + "/DEPOSIT.MSG", bytes);

  bytes.clear();
  for (long i = 0; i < history; ++i) {
    std::string record(121, 'h');
    char date[16];
    std::snprintf(date, sizeof date, "%02ld-%02ld-%02ld", i % 12 + 1, i % 28 + 1, 20 + i % 7);
    PutText(record, 36, date);
    bytes += record;
  }
  WriteFile(dir + "/BANKBOOK.DAT", bytes);
  return 0;
}
