#include "door/name_key_table.h"

#include <set>
#include <string>
#include <vector>

#include "common/text.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Grown from nothing, and grown beyond what was reserved.
TEST(NameKeyTableTest, DenseIdsThroughEveryGrowth) {
  for (std::size_t reserved : {0, 3000}) {
    SCOPED_TRACE(reserved);
    NameKeyTable table;
    table.Reserve(reserved);
    EXPECT_EQ(table.Find("x"), -1);
    for (int i = 0; i < 10000; ++i) {
      std::string key = "Caller " + std::to_string(i);
      ASSERT_EQ(table.Insert(key), i);
      ASSERT_EQ(table.Insert(key), i) << "a key enters once";
    }
    EXPECT_EQ(table.Size(), 10000);
    for (int i = 0; i < 10000; ++i) {
      std::string key = "Caller " + std::to_string(i);
      ASSERT_EQ(table.Find(key, NameKeyTable::Hash(key)), i);
      ASSERT_EQ(table.Key(i), key);
    }
    EXPECT_EQ(table.Find("Caller"), -1);
    EXPECT_EQ(table.Find("Caller 1 "), -1);
    EXPECT_EQ(table.Find(std::string("Caller 1\0", 9)), -1);
    EXPECT_EQ(table.Find(""), -1);
    EXPECT_EQ(table.Insert(""), 10000);
    EXPECT_EQ(table.Find(""), 10000);
  }
}

// A name is found by its ProperText: the case of "a" to "z" does not matter,
// blanks, other letters and length do; keys are stored in proper case and
// cut to 35 characters, and a longer name is in no table.
TEST(NameKeyTableTest, FindsANameByItsProperText) {
  NameKeyTable table;
  std::int32_t smith = table.Insert("jOHN smith");
  std::int32_t accented = table.Insert("\x82mile");  // é, not a letter to ProperText
  EXPECT_EQ(table.Key(smith), "John Smith");
  struct Case {
    const char* name;
    std::int32_t id;
  };
  for (const Case& c : std::vector<Case>{{"John Smith", smith},
                                         {"JOHN SMITH", smith},
                                         {"john smith", smith},
                                         {"John  Smith", -1},
                                         {"John Smith ", -1},
                                         {" John Smith", -1},
                                         {"John Smit", -1},
                                         {"\x82MILE", accented},
                                         {"\x90mile", -1}}) {  // É is another byte
    EXPECT_EQ(table.Find(c.name), c.id) << c.name;
  }
  std::int32_t cut = table.Insert(std::string(40, 'k'));
  EXPECT_EQ(table.Key(cut), "K" + std::string(34, 'k'));
  EXPECT_EQ(table.Find(std::string(35, 'K')), cut);
  EXPECT_EQ(table.Find(std::string(36, 'k')), -1);
}

// A run of look-ups answers as the look-ups one at a time, whatever the mix.
TEST(NameKeyTableTest, FindRunAnswersAsFind) {
  NameKeyTable table;
  for (int i = 0; i < 5000; i += 2) table.Insert("User Number " + std::to_string(i));
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "user number " + std::to_string(i);
    if (i % 7 == 0) name += std::string(30, 'x');  // too long for a key
    if (i % 11 == 0) name.clear();
    names.push_back(name);
  }
  std::vector<std::string_view> views(names.begin(), names.end());
  for (std::size_t first = 0; first < views.size(); first += NameKeyTable::kRun) {
    std::size_t count = std::min(NameKeyTable::kRun, views.size() - first);
    std::int32_t ids[NameKeyTable::kRun];
    table.FindRun(views.data() + first, count, ids);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(ids[i], table.Find(views[first + i])) << names[first + i];
  }
  EXPECT_EQ(table.Find("USER NUMBER 4"), 2);
  NameKeyTable empty;
  std::int32_t id = 0;
  std::string_view name = "Ann";
  empty.FindRun(&name, 1, &id);
  EXPECT_EQ(id, -1);
}

// The hash is blind to the case of "a" to "z" and to nothing else, in every
// byte of a word.
TEST(NameKeyTableTest, HashIgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(NameKeyTable::Hash("John Smith"), NameKeyTable::Hash("JOHN SMITH"));
  EXPECT_NE(NameKeyTable::Hash("a"), NameKeyTable::Hash(std::string("a\0", 2)));
  for (std::size_t at : {0, 3, 7, 8, 15, 16}) {
    std::set<std::uint32_t> seen;
    for (int c = 0; c < 256; ++c) {
      std::string text(17, 'Q');
      text[at] = static_cast<char>(c);
      std::uint32_t hash = NameKeyTable::Hash(text);
      EXPECT_EQ(hash, NameKeyTable::Hash(common::UpperText(text))) << at << " " << c;
      seen.insert(hash);
    }
    EXPECT_EQ(seen.size(), 256u - 26u) << at;
  }
}

}  // namespace
}  // namespace door
