/*
 * Pins down the bytes of an account record and the rules by which names match. The layout tests
 * compare raw bytes at fixed offsets; the matching tests put one pair of names through several
 * rules side by side, since a pair may match under one and fail under another. The rules expect a
 * prepared key: SearchKey for search, list and duplicate, ProperText for posting, and UserFileKey
 * on both names for the user file. A generated test then holds the search and list rules against a
 * plain definition.
 */
#include "door/account.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/date.h"
#include "common/text.h"
#include "support/accounts_support.h"

namespace door {
namespace {

using accounts_testing::BytesOf;

TEST(AccountRecordTest, InitNewAccountLayout) {
  // The date is fixed because it is written into the record, and released right after the call so
  // that later tests see the real day.
  common::SetTodayForTesting(common::CalendarDate{1994, 3, 5});
  AccountRecord record = InitNewAccount("John Smith");
  common::SetTodayForTesting(std::nullopt);
  std::string expected(151, '\0');
  expected.replace(0, 11, "\x0a" "John Smith");
  // Four dates of 9 bytes, a length of 8 and the text, lie end to end from 48 to 83. The literal
  // is split because the digits after \x08 would otherwise be read as part of the escape.
  for (std::size_t offset : {48, 57, 66, 75}) expected.replace(offset, 9, "\x08" "03-05-94");
  expected[100] = 2;
  EXPECT_EQ(BytesOf(record), expected);
}

TEST(AccountRecordTest, InitNewAccountCutsTheNameTo35) {
  // The excess is cut without an error: of 40 letters the first 35 stay, and the length byte says
  // 35.
  AccountRecord record = InitNewAccount(std::string(40, 'x'));
  EXPECT_EQ(record.Name.length, 35);
  EXPECT_EQ(record.Name.Get(), std::string(35, 'x'));
}

TEST(AccountRecordTest, FieldsAreLittleEndianAndShorterNamesKeepTheirTail) {
  AccountRecord record = accounts_testing::DoorAccount("Abcdefgh");
  record.TimeBalance.Set(-2);
  record.KByteBalance.Set(0x01020304);
  std::string bytes = BytesOf(record);
  // -2 is 0xFFFFFFFE, stored with its lowest byte first.
  EXPECT_EQ(bytes.substr(40, 4), "\xfe\xff\xff\xff");
  EXPECT_EQ(bytes.substr(44, 4), "\x04\x03\x02\x01");
  record.Name.Set("Ab");
  bytes = BytesOf(record);
  // Storing the shorter name rewrites the length and two letters only; "cdefgh" stays behind them.
  EXPECT_EQ(bytes.substr(0, 9), "\x02" "Abcdefgh");
  // A damaged length byte reads as the capacity.
  record.Name.length = 200;
  EXPECT_EQ(record.Name.Get().size(), 35u);
}

TEST(MatchingRulesTest, SearchListAndDuplicate) {
  // A blank or empty key finds nothing in a search but lists every account. Typed names lose their
  // outer blanks, stored ones do not, so "John Smith " is no duplicate of "john smith". The stored
  // name must hold the key, not the reverse: "John" does not match "John Smith".
  struct Case {
    const char* stored;
    const char* typed;
    bool search, list, duplicate;
  } cases[] = {
      {"John Smith", "SMITH", true, true, false},
      {"Smithers Jones", "smith", true, true, false},
      {"John Smith", "  ", false, true, false},
      {"John Smith", "", false, true, false},
      {"John Smith", "john smith", true, true, true},
      {"JOHN SMITH", " John Smith ", true, true, true},
      {"John Smith ", "john smith", true, true, false},
      {"John", "John Smith", false, false, false},
  };
  for (const Case& c : cases) {
    AccountRecord record = accounts_testing::DoorAccount(c.stored);
    std::string key = SearchKey(c.typed);
    EXPECT_EQ(MatchesSearchKey(record, key), c.search) << c.stored << " / " << c.typed;
    EXPECT_EQ(MatchesListKey(record, key), c.list) << c.stored << " / " << c.typed;
    EXPECT_EQ(IsDuplicateName(record, key), c.duplicate) << c.stored << " / " << c.typed;
  }
}

// The search rule against its definition, UpperText of the name holding the
// key, over names of every length to 35 and keys found at every place, on
// bytes around the letters' edges and past 127; the bytes of the record
// after the name must play no part.
TEST(MatchingRulesTest, SearchHoldsExactlyWhenTheUpperCasedNameHoldsTheKey) {
  // Holds the neighbours of the letters, such as @ before A and { after z. 0xE1 and 0xC1 differ by
  // 0x20 just as a and A do, which catches case folding by that bit alone. The zero byte is added
  // separately because a literal would end at it.
  const std::string alphabet = std::string("aAzZ`{@[ \x80\xe1\xc1") + '\0';
  // A fixed seed gives the same names and keys on every run, so a failure can be repeated.
  std::uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    // The upper bits choose the letter, because the low bits of this generator repeat after a few
    // steps; its lowest bit merely alternates.
    for (std::size_t n = next() % 36; name.size() < n;) name += alphabet[(next() >> 16) % alphabet.size()];
    AccountRecord record = accounts_testing::DoorAccount(name);
    // Fills everything behind the name with "a", so a search that runs past the name's length
    // would find letters that do not count.
    std::memset(reinterpret_cast<char*>(&record) + 1 + name.size(), 'a', sizeof record - 1 - name.size());
    std::string key;
    if (next() % 2 == 0 && !name.empty()) {
      std::size_t at = next() % name.size();
      // The piece has at least one byte and ends within the name: with 10 bytes and a start at 7
      // its length is 1 to 3.
      key = common::UpperText(name.substr(at, 1 + next() % (name.size() - at)));
    } else {
      for (std::size_t n = 1 + next() % 4; key.size() < n;) key += common::UpperChar(alphabet[(next() >> 16) % alphabet.size()]);
    }
    bool holds = common::UpperText(name).find(key) != std::string::npos;
    // One expected value serves both rules because the key is never empty here; an empty key is
    // where they differ.
    ASSERT_EQ(MatchesSearchKey(record, key), holds) << name << " / " << key;
    ASSERT_EQ(MatchesListKey(record, key), holds) << name << " / " << key;
  }
}

TEST(MatchingRulesTest, StoredPostingAndUserFile) {
  // The same stored name means equal byte for byte. Posting ignores case but counts every blank;
  // the user file ignores case and outer blanks, yet still tells one inner blank from two.
  struct Case {
    const char* stored;
    const char* other;
    bool same, posting, user_file;
  } cases[] = {
      {"John Smith", "John Smith", true, true, true},
      {"John Smith", "JOHN SMITH", false, true, true},
      {"John Smith", "john smith", false, true, true},
      {"John Smith", "John  Smith", false, false, false},
      {"John Smith", "John Smith ", false, false, true},
      {" john smith", "John Smith", false, false, true},
      {"Mary-Ann", "mary-ann", false, true, true},
      {"Mary Ann", "Mary-ann", false, false, false},
  };
  for (const Case& c : cases) {
    AccountRecord record = accounts_testing::DoorAccount(c.stored);
    EXPECT_EQ(HasSameStoredName(record, c.other), c.same) << c.stored << " / " << c.other;
    EXPECT_EQ(MatchesPostingKey(record, common::ProperText(c.other)), c.posting) << c.stored << " / " << c.other;
    EXPECT_EQ(UserFileKey(c.stored) == UserFileKey(c.other), c.user_file) << c.stored << " / " << c.other;
  }
  // The bytes past a name's length play no part.
  AccountRecord record = accounts_testing::DoorAccount("John Smithers");
  // Leaves "ers" in the record behind the new length.
  record.Name.Set("John Smith");
  EXPECT_TRUE(MatchesPostingKey(record, "John Smith"));
  EXPECT_TRUE(HasSameStoredName(record, "John Smith"));
}

TEST(EmptyAccountTest, BothBalancesZero) {
  AccountRecord record = InitNewAccount("x");
  EXPECT_TRUE(IsEmptyAccount(record));
  // A negative balance is not empty: the test is for zero, not for nothing left.
  record.KByteBalance.Set(-5);
  EXPECT_FALSE(IsEmptyAccount(record));
  record.KByteBalance.Set(0);
  record.TimeBalance.Set(1);
  EXPECT_FALSE(IsEmptyAccount(record));
  record.TimeBalance.Set(0);
  record.LastTimeDeposit.Set("");
  record.DoorValue.Set(7);
  // The other fields have no say: a cleared date and a door value of 7 leave the account empty.
  EXPECT_TRUE(IsEmptyAccount(record));
}

}  // namespace
}  // namespace door
