#include "common/text.h"

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(ReadNumberTest, Cases) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"", 0},           {"12", 12},        {"  -50", -50},     {"+30", 30},
      {"$1F", 31},       {"$1e", 30},       {"-$1", -1},        {"$FFFFFFFF", -1},
      {"$100000000", 0}, {"12 ", 0},        {"abc", 0},         {"2147483647", 2147483647},
      {"2147483648", 0}, {"-2147483648", INT32_MIN}, {"-2147483649", 0}, {"$", 0},
      {"-", 0},          {" +", 0},         {"1.5", 0},         {"0012", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << "«" << c.text << "»";
}

}  // namespace
}  // namespace common
