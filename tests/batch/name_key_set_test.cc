/*
 * Checks a set of string keys for exact membership, both after growth from its default size and
 * when nothing was inserted.
 */
#include "batch/name_key_set.h"

#include <gtest/gtest.h>

#include <string>

namespace batch {
namespace {

TEST(NameKeySetTest, FindsExactlyTheKeysPutInWhileItGrows) {
  NameKeySet keys;  // no size given: it grows many times
  for (int i = 0; i < 5000; i += 2) keys.Insert("User " + std::to_string(i));
  keys.Insert("");
  keys.Insert("User 0");  // twice is once
  // 2,500 even numbers from 0 to 4998, plus the empty key.
  EXPECT_EQ(keys.Size(), 2501u);
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(keys.Contains("User " + std::to_string(i)), i % 2 == 0) << i;
  EXPECT_TRUE(keys.Contains(""));
  EXPECT_FALSE(keys.Contains("User"));
  EXPECT_FALSE(keys.Contains("User 0 "));
  // The explicit length 7 keeps the trailing NUL, so this differs from the stored six-byte key.
  EXPECT_FALSE(keys.Contains(std::string("User 0\0", 7)));
}

TEST(NameKeySetTest, EmptySetHoldsNothing) {
  NameKeySet keys(100000);
  EXPECT_FALSE(keys.Contains(""));
  EXPECT_FALSE(keys.Contains("Ann"));
}

}  // namespace
}  // namespace batch
