// Makes the files of the tillpost benchmark in the current directory: a
// DEPOSIT.DAT of N accounts and a THEBANK.EXT of M postings that mix existing
// accounts (named in any case), new names, and new names posted again.
//
//   make_posting_bench [accounts [postings [seed]]]   (200000 20000 1)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/account.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "common/text.h"

namespace {

const char* const kFirst[] = {"john", "mary", "peter", "anne", "sysop", "dave", "karen", "li",
                              "jose", "eva", "tom", "ruth", "omar", "ines", "kai", "zoe"};
const char* const kLast[] = {"smith", "jones", "o'neil", "mary-ann", "van dam", "nguyen", "berg",
                             "haas", "moreau", "silva", "kowalski", "ito"};

// Distinct names for distinct n, in proper case, of up to 35 characters.
std::string NameOf(std::uint32_t n) {
  std::string name = std::string(kFirst[n % 16]) + " " + kLast[(n / 16) % 12] + " " +
                     std::to_string(n / 192);
  return common::ProperText(name);
}

std::string InCase(const std::string& name, std::uint32_t how) {
  switch (how % 3) {
    case 0: return common::UpperText(name);
    case 1: return common::LowerText(name);
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  long accounts = argc > 1 ? std::atol(argv[1]) : 200000;
  long postings = argc > 2 ? std::atol(argv[2]) : 20000;
  std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1u);
  try {
    auto file = common::RecordFile<door::AccountRecord>::Create("DEPOSIT.DAT");
    for (long i = 0; i < accounts; ++i) {
      door::AccountRecord record = door::InitNewAccount(NameOf(static_cast<std::uint32_t>(i)));
      record.TimeBalance.Set(static_cast<std::int32_t>(random() % 5000));
      record.KByteBalance.Set(static_cast<std::int32_t>(random() % 9000));
      record.DoorValue.Set(static_cast<std::int32_t>(random()));
      record.DoorTail[i % 49] = static_cast<std::uint8_t>(random());
      file.Write(record);
    }
    file.Close();

    std::vector<std::uint32_t> created;
    std::string text;
    for (long i = 0; i < postings; ++i) {
      std::uint32_t pick = random() % 100;
      std::string name;
      if (pick < 60 || accounts == 0) {
        // An existing account, named in any case.
        name = InCase(NameOf(static_cast<std::uint32_t>(random() % (accounts ? accounts : 1))), random());
      } else if (pick < 80 || created.empty()) {
        created.push_back(static_cast<std::uint32_t>(accounts + created.size()));
        name = NameOf(created.back());
      } else {
        name = InCase(NameOf(created[random() % created.size()]), random());
      }
      long amount = static_cast<long>(random() % 1000) - 400;
      text += name + ":" + (i % 50 == 0 ? " +" : "") + std::to_string(amount) + "\r\n";
    }
    auto out = common::TextWriter::Append("THEBANK.EXT");
    out.Write(text);
    out.Close();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
