// "tillkeep --list": the built program on a small board, its three formats
// read back by parsers, its orders, and that it only reads.

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "door/writer_lock.h"
#include "support/accounts_support.h"
#include "support/test_support.h"

namespace tillkeep {
namespace {

namespace fs = std::filesystem;
using accounts_testing::DoorAccount;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(separator, start)) != std::string::npos; start = end + 1)
    fields.push_back(line.substr(start, end - start));
  fields.push_back(line.substr(start));
  return fields;
}

// A name with code page 437 letters, a quote, a backslash and a control
// byte: each must come out as UTF-8 glyphs and still parse.
const std::string kOddName = "Jos\x82 \"Q\" back\\slash \x01";
const std::string kOddNameUtf8 = "Jos\u00e9 \"Q\" back\\slash \u263A";

class AccountListTest : public ::testing::Test {
 protected:
  AccountListTest() {
    std::vector<door::AccountRecord> board = {
        DoorAccount("John Smith", 120, 5000), DoorAccount("Mary Smithers", 300, 10),
        DoorAccount("Sysop", -5, 99999),      DoorAccount(kOddName, 7, 7),
        DoorAccount("ann smith", 120, 1),
    };
    board[1].LastTimeDeposit.Set("1/2/93");  // dates come out as stored
    accounts_testing::WriteAccounts(board);
  }

  RunResult List(std::vector<std::string> args) {
    args.insert(args.begin(), "--list");
    return RunProgram(TILLKEEP_PATH, args);
  }

  ScratchDir dir_;
};

TEST_F(AccountListTest, JsonIsAnArrayOfAccountsThatAParserReads) {
  RunResult run = List({"--format=json"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  nlohmann::json list = nlohmann::json::parse(run.out);
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 5u);
  const nlohmann::json& mary = list[1];
  EXPECT_EQ(mary.size(), 7u);
  EXPECT_EQ(mary["name"], "Mary Smithers");
  EXPECT_TRUE(mary["time"].is_number_integer());
  EXPECT_EQ(mary["time"], 300);
  EXPECT_EQ(mary["kbytes"], 10);
  EXPECT_EQ(mary["last_time_deposit"], "1/2/93");
  EXPECT_EQ(mary["last_time_withdraw"], "1-3-93");
  EXPECT_EQ(mary["last_kb_deposit"], "01-04-93");
  EXPECT_EQ(mary["last_kb_withdraw"], "01-05-93");
  EXPECT_EQ(list[2]["time"], -5);
  EXPECT_EQ(list[3]["name"], kOddNameUtf8);

  // No match is an empty array, still json.
  run = List({"--format=json", "nobody"});
  EXPECT_EQ(nlohmann::json::parse(run.out), nlohmann::json::array());
}

TEST_F(AccountListTest, TsvIsAHeaderAndOneLinePerAccount) {
  RunResult run = List({"--format=tsv", "smith"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(Split(lines[0], '\t'),
            (std::vector<std::string>{"name", "time", "kbytes", "last_time_deposit", "last_time_withdraw",
                                      "last_kb_deposit", "last_kb_withdraw"}));
  EXPECT_EQ(Split(lines[1], '\t'), (std::vector<std::string>{"John Smith", "120", "5000", "01-02-93",
                                                             "1-3-93", "01-04-93", "01-05-93"}));
  EXPECT_EQ(Split(lines[2], '\t')[0], "Mary Smithers");
  EXPECT_EQ(Split(lines[3], '\t')[0], "ann smith");

  // A name's own bytes cannot break a line or a field.
  run = List({"--format=tsv", "JOS"});
  lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Split(lines[1], '\t').size(), 7u);
  EXPECT_EQ(Split(lines[1], '\t')[0], kOddNameUtf8);
}

TEST_F(AccountListTest, TextIsTheListAccountsLine) {
  RunResult run = List({"john"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "John Smith" + std::string(30, '.') + " Time:   120  KBytes:  5000\n");
  EXPECT_EQ(List({"--format=text", "sysop"}).out,
            "Sysop" + std::string(35, '.') + " Time:    -5  KBytes: 99999\n");
}

TEST_F(AccountListTest, KeySortReverseAndTop) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;
  } cases[] = {
      {{}, {"John Smith", "Mary Smithers", "Sysop", "Jos\u00e9 \"Q\" back\\slash \u263A", "ann smith"}},
      // The key matches as List Accounts matches: case and blanks around it do not matter.
      {{"  SMITH "}, {"John Smith", "Mary Smithers", "ann smith"}},
      // Upper-cased names in byte order.
      {{"--sort=name"},
       {"ann smith", "John Smith", "Jos\u00e9 \"Q\" back\\slash \u263A", "Mary Smithers", "Sysop"}},
      // The largest first; equal balances keep the order of the file.
      {{"--sort=time", "smith"}, {"Mary Smithers", "John Smith", "ann smith"}},
      {{"--sort=kbytes", "--top=2"}, {"Sysop", "John Smith"}},
      {{"--sort=time", "--reverse", "--top=2"}, {"Sysop", "Jos\u00e9 \"Q\" back\\slash \u263A"}},
      {{"--reverse", "smith"}, {"ann smith", "Mary Smithers", "John Smith"}},
      {{"--top=9", "sysop"}, {"Sysop"}},
      {{"nobody"}, {}},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "«" + a + "» ";
    SCOPED_TRACE(shown);
    // The text lines start with the name, followed by its dots.
    std::vector<std::string> names;
    for (const std::string& line : Lines(List(c.args).out)) names.push_back(line.substr(0, line.find("...")));
    EXPECT_EQ(names, c.names);
  }
}

// Nothing is written or locked: a writer holding the lock does not hold the
// list up, a read-only DEPOSIT.DAT is enough, and the directory stays as it was.
TEST_F(AccountListTest, OnlyReads) {
  fs::permissions("DEPOSIT.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    before[entry.path().filename().string()] = testing_support::ReadFileBytes(entry.path());
  RunResult run = List({"--format=json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    after[entry.path().filename().string()] = testing_support::ReadFileBytes(entry.path());
  EXPECT_EQ(after, before);

  // The superuser reads any file: a user who may only read it lists it too.
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0) {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    RunResult as_nobody = RunProgram("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                          TILLKEEP_PATH, "--list", "sysop"});
    EXPECT_EQ(as_nobody.exit_code, 0) << as_nobody.err;
    EXPECT_EQ(Lines(as_nobody.out).size(), 1u);
  }

  // The lock stays taken to the end: a run that waited for it could only
  // have stopped with a lock violation.
  door::WriterLock lock;
  run = List({"smith"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Lines(run.out).size(), 3u);
  EXPECT_EQ(run.err, "");  // no word of waiting for the lock
}

TEST_F(AccountListTest, AMissingAccountFileIsAClearErrorWithItsOwnStatus) {
  fs::remove("DEPOSIT.DAT");
  RunResult run = List({"--format=json"});
  EXPECT_EQ(run.exit_code, 14);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tillkeep: DEPOSIT.DAT not found in the current directory\n");
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
}  // namespace tillkeep
