#include "post/key_table.h"

#include <set>
#include <string>

#include "common/text.h"

#include <gtest/gtest.h>

namespace post {
namespace {

// Grown from nothing, and grown beyond what was reserved.
TEST(KeyTableTest, DenseIdsThroughEveryGrowth) {
  for (std::size_t reserved : {0, 3000}) {
    SCOPED_TRACE(reserved);
    KeyTable table;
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
      std::uint32_t hash = KeyTable::Hash(key);
      ASSERT_TRUE(table.MayHold(hash)) << key;
      ASSERT_EQ(table.Find(key, hash), i);
      ASSERT_EQ(table.Key(i), key);
    }
    EXPECT_EQ(table.Find("caller 1"), -1); // keys are compared exactly
    EXPECT_EQ(table.Find(""), -1);
    EXPECT_EQ(table.Insert(""), 10000);
    // Keys are cut to 35 characters.
    std::int32_t id = table.Insert(std::string(40, 'k'));
    EXPECT_EQ(table.Key(id), std::string(35, 'k'));
    EXPECT_EQ(table.Find(std::string(35, 'k')), id);
  }
}

// The hash is blind to the case of "a" to "z" and to nothing else, in every
// byte of a word.
TEST(KeyTableTest, HashIgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(KeyTable::Hash("John Smith"), KeyTable::Hash("JOHN SMITH"));
  EXPECT_EQ(KeyTable::Hash("John Smith"), KeyTable::Hash("john smith"));
  EXPECT_NE(KeyTable::Hash("a"), KeyTable::Hash(std::string("a\0", 2)));
  for (std::size_t at : {0, 3, 7, 8, 15, 16}) {
    std::set<std::uint32_t> seen;
    for (int c = 0; c < 256; ++c) {
      std::string text(17, 'Q');
      text[at] = static_cast<char>(c);
      std::uint32_t hash = KeyTable::Hash(text);
      EXPECT_EQ(hash, KeyTable::Hash(common::UpperText(text))) << at << " " << c;
      seen.insert(hash);
    }
    EXPECT_EQ(seen.size(), 256u - 26u) << at;
  }
}

}  // namespace
}  // namespace post
