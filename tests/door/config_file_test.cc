/*
 * Compares DEPOSIT.CFG on disk with images built by hand. Counted and Int32 encode single fields,
 * and DefaultBytes joins them into the 304 bytes of a default record, which the tests patch,
 * extend or cut short before they read or write. The file is named relative to the working
 * directory, so a ScratchDir is set up before it is touched. Failures are checked as runtime error
 * codes through ErrorCodeOf, where 0 means that none was raised.
 */
#include "door/config_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/error.h"
#include "support/test_support.h"

namespace door {
namespace {

using testing_support::ErrorCodeOf;
using testing_support::ReadFileBytes;
using testing_support::ScratchDir;
using testing_support::WriteFileBytes;

// Gives a length byte, the text and zeros up to capacity + 1 bytes: "Bob" with 60 makes 61 bytes
// beginning with 3. The text must not exceed the capacity, or the field grows and shifts all that
// follow.
std::string Counted(std::string_view text, std::size_t capacity) {
  std::string field(capacity + 1, '\0');
  field[0] = static_cast<char>(text.size());
  field.replace(1, text.size(), text);
  return field;
}

// The value is made unsigned before shifting, so a negative number gives its two's complement
// bytes, lowest first: -2 becomes FE FF FF FF.
std::string Int32(std::int32_t value) {
  auto v = static_cast<std::uint32_t>(value);
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// The bytes of a new DEPOSIT.CFG, written out field by field.
std::string DefaultBytes() {
  // The fields begin at 0, 13, 74, 135, 139, 170, 231, 292, 296 and 300. The tests below rely on
  // these offsets, for example 13 for the SysOp's name and 292 for the history days.
  return Counted("", 12) + Counted("Wyn Marrable", 60) + Counted("The Lamplight BBS", 60) +
         Int32(32000) + Counted("", 30) + Counted("C:\\RA\\DEPOSIT.LOG", 60) +
         Counted("C:\\FD\\", 60) + Int32(31) + Int32(10) + Int32(50);
}

mode_t ModeOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(stat(path, &st), 0);
  // Drops the file type bits and keeps the permissions with the set-id and sticky bits.
  return st.st_mode & 07777;
}

TEST(ConfigFileTest, NewFileHoldsTheDefaultsByteForByte) {
  ScratchDir dir;
  ConfigRecord config;
  // A filler that is neither zero nor a default, so a byte that CreateConfigFile leaves unset
  // shows up in the comparison.
  std::memset(&config, 0x55, sizeof config);
  CreateConfigFile(config);
  std::string expected = DefaultBytes();
  ASSERT_EQ(expected.size(), kConfigRecordSize);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.CFG"), expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&config), sizeof config), expected);
  ConfigRecord defaults = DefaultConfig();
  EXPECT_EQ(std::memcmp(&defaults, expected.data(), kConfigRecordSize), 0);
}

TEST(ConfigFileTest, NewFileIsPrivateWhateverTheUmask) {
  ScratchDir dir;
  // With no mask, the mode on disk is exactly the one the program asked for. The mask belongs to
  // the whole process, so it is put back before the checks.
  mode_t old_mask = umask(0);
  ConfigRecord config;
  CreateConfigFile(config);
  umask(old_mask);
  EXPECT_EQ(ModeOf("DEPOSIT.CFG"), 0600u);
  EXPECT_EQ(ReadFileBytes("DEPOSIT.CFG"), DefaultBytes());

  WriteConfig(config);
  EXPECT_EQ(ModeOf("DEPOSIT.CFG"), 0600u);
}

// The file is made only where nothing stands: a file of any case made
// meanwhile, or a link, is error 5 and stays as it was.
TEST(ConfigFileTest, AnythingStandingAtTheNameIsLeftAsItWas) {
  ScratchDir dir;
  WriteFileBytes("deposit.cfg", std::string(10, 'x'));
  ConfigRecord config;
  EXPECT_EQ(testing_support::ErrorCodeOf([&] { CreateConfigFile(config); }), common::kAccessDenied);
  EXPECT_EQ(ReadFileBytes("deposit.cfg"), std::string(10, 'x'));
  std::filesystem::remove("deposit.cfg");
  std::filesystem::create_symlink("elsewhere.cfg", "DEPOSIT.CFG");
  EXPECT_EQ(testing_support::ErrorCodeOf([&] { CreateConfigFile(config); }), common::kAccessDenied);
  // The link points to nothing; had it been followed, this file would now exist.
  EXPECT_FALSE(std::filesystem::exists("elsewhere.cfg"));
}

TEST(ConfigFileTest, ReadTakesTheFirstRecordOnly) {
  ScratchDir dir;
  std::string bytes = DefaultBytes();
  bytes[0] = 3;
  bytes.replace(1, 3, "abc");
  // 96 further bytes make the file longer than one record, which must be neither an error nor read
  // into the record.
  WriteFileBytes("DEPOSIT.CFG", bytes + std::string(96, '\x7f'));
  ConfigRecord config;
  ReadConfig(config);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&config), sizeof config), bytes);
  EXPECT_EQ(config.HistoryDays.Get(), 31);
  EXPECT_EQ(config.LogFileName.Get(), "C:\\RA\\DEPOSIT.LOG");
}

TEST(ConfigFileTest, ShortOrMissingFileIsARuntimeError) {
  ScratchDir dir;
  ConfigRecord config;
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config); }), common::kFileNotFound);
  WriteFileBytes("DEPOSIT.CFG", DefaultBytes().substr(0, 200));
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config); }), common::kDiskReadError);
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config, common::Access::kReadOnly); }),
            common::kDiskReadError);
  // 303 bytes is one short of a record, the closest case that must still fail.
  WriteFileBytes("DEPOSIT.CFG", DefaultBytes().substr(0, 303));
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config); }), common::kDiskReadError);
}

TEST(ConfigFileTest, ReadOnlyFileIsReadOnlyWhenAskedSo) {
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  ScratchDir dir;
  WriteFileBytes("DEPOSIT.CFG", DefaultBytes());
  ASSERT_EQ(chmod("DEPOSIT.CFG", 0400), 0);
  ConfigRecord config;
  // Without an access argument the file is opened for writing too, which mode 0400 forbids.
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config); }), common::kAccessDenied);
  EXPECT_EQ(ErrorCodeOf([&] { ReadConfig(config, common::Access::kReadOnly); }), 0);
  EXPECT_EQ(config.HistoryDays.Get(), 31);
}

TEST(ConfigFileTest, WriteBackChangesTheRecordAndNothingBehindIt) {
  ScratchDir dir;
  std::string tail;
  for (int i = 0; i < 96; ++i) tail += static_cast<char>(i * 7);
  // A length of 5, five letters and 7 bytes beyond that length fill the 13-byte field, so the
  // check also covers bytes that are not part of the text.
  std::string reserved = "\x05" "RSRVD" "\x01\x02\x03\x04\x05\x06\x07";
  std::string bytes = DefaultBytes().replace(0, 13, reserved);
  WriteFileBytes("DEPOSIT.CFG", bytes + tail);
  // Differs from the 0600 of a new file, so the last check would notice if writing made the file
  // anew.
  ASSERT_EQ(chmod("DEPOSIT.CFG", 0640), 0);

  ConfigRecord config;
  ReadConfig(config);
  config.SysOpName.Set("Bob");
  config.HistoryDays.Set(-2);
  WriteConfig(config);

  std::string after = ReadFileBytes("DEPOSIT.CFG");
  ASSERT_EQ(after.size(), 400u);
  EXPECT_EQ(after.substr(0, 13), reserved);
  EXPECT_EQ(after[13], 3);
  EXPECT_EQ(after.substr(14, 3), "Bob");
  // The old name's tail stays where storing a shorter name left it.
  EXPECT_EQ(after.substr(17, 57), bytes.substr(17, 57));
  EXPECT_EQ(after.substr(292, 4), Int32(-2));
  // The 8 bytes of the last two numbers end the record at 304; the 96 behind them make up the 400.
  EXPECT_EQ(after.substr(296), bytes.substr(296, 8) + tail);
  EXPECT_EQ(ModeOf("DEPOSIT.CFG"), 0640u);
}

}  // namespace
}  // namespace door
