#include "common/text_file.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/error.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

std::vector<std::string> Lines(const std::string& bytes) {
  WriteFileBytes("THEBANK.EXT", bytes);
  auto reader = common::TextReader::Open("thebank.ext");
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  EXPECT_FALSE(reader.ReadLine(line));  // and it stays at the end
  reader.Close();
  return lines;
}

TEST(TextReaderTest, LineRules) {
  ScratchDir dir;
  using V = std::vector<std::string>;
  struct Case {
    std::string bytes;
    V lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\n\x1a\r\nb\r\n", {"a"}},
      {"a\x1a", {"a"}},
      {"ab\x1a" "cd\r\n", {"ab"}},
      {"\x1a" "a", {}},
      {"\tx \r\n", {"\tx "}},
      {std::string(300, 'x') + "\r\nb", {std::string(255, 'x'), "b"}},
      {std::string(255, 'y') + "\n", {std::string(255, 'y')}},
      {std::string(3, '\0') + "\r\n", {std::string(3, '\0')}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST(TextReaderTest, ALineEndAcrossTheBufferEdge) {
  ScratchDir dir;
  // Lines of 99 characters and CR LF: some pair of CR and LF falls on each
  // side of every read of the file.
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    std::string line = std::to_string(i) + std::string(99 - std::to_string(i).size(), '.');
    expected.push_back(line);
    bytes += line + "\r\n";
  }
  for (std::size_t shift = 0; shift < 3; ++shift) {
    std::string shifted = std::string(shift, 'z') + bytes;
    std::vector<std::string> want = expected;
    want[0] = std::string(shift, 'z') + want[0];
    EXPECT_EQ(Lines(shifted), want);
  }
}

// A claimed posting file is read up to its size at the claim, whatever
// stands there: lines behind the limit are never read, and a second pass
// reads the same lines again.
TEST(TextReaderTest, ALimitEndsTheFileAndRewindReadsItAgain) {
  ScratchDir dir;
  WriteFileBytes("T.TXT", "a\r\nb\x1a" "c\r\nlate\r\n");
  for (std::int64_t limit : {0, 4, 5, 9}) {
    SCOPED_TRACE(limit);
    auto reader = common::TextReader::Open("T.TXT");
    EXPECT_EQ(reader.Size(), 14);
    reader.LimitTo(limit);
    std::vector<std::string> want;
    if (limit >= 1) want.push_back("a");
    if (limit >= 4) want.push_back("b");
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::string> lines;
      std::string line;
      while (reader.ReadLine(line)) lines.push_back(line);
      EXPECT_EQ(lines, want) << pass;
      reader.Rewind();
    }
    reader.Close();
  }
}

TEST(TextWriterTest, AppendsAndCreates) {
  ScratchDir dir;
  {
    auto writer = common::TextWriter::Append("THEBANK.BAD");
    writer.Write("one\r\n");
    writer.Close();
  }
  {
    auto writer = common::TextWriter::Append("thebank.bad");
    writer.Write("two\r\n");
  }
  EXPECT_EQ(ReadFileBytes("THEBANK.BAD"), "one\r\ntwo\r\n");
}

}  // namespace
