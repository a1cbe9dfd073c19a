#include "post/key_table.h"

#include <string>

#include <gtest/gtest.h>

namespace post {
namespace {

TEST(KeyTableTest, DenseIdsThroughEveryGrowth) {
  KeyTable table;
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
  EXPECT_EQ(table.Find("caller 1"), -1);  // keys are compared exactly
  EXPECT_EQ(table.Find(""), -1);
  EXPECT_EQ(table.Insert(""), 10000);
  // Keys are cut to 35 characters.
  std::int32_t id = table.Insert(std::string(40, 'k'));
  EXPECT_EQ(table.Key(id), std::string(35, 'k'));
  EXPECT_EQ(table.Find(std::string(35, 'k')), id);
}

}  // namespace
}  // namespace post
