/*
 * Builds a configuration record with recognisable bytes in the unused part of its texts, and
 * writes and reads it as a raw file.
 */
#include "support/config_support.h"

#include <cstdint>

#include "support/test_support.h"

namespace config_testing {

namespace {

template <std::size_t N>
void FillPastLength(common::CountedString<N>& text, std::uint8_t seed) {
  // Starts behind the text and leaves its length alone: "RSV" with seed 0x80 gets 0x83 in
  // chars[3].
  for (std::size_t i = text.Length(); i < N; ++i) text.chars[i] = static_cast<std::uint8_t>(seed + i);
}

}  // namespace

door::ConfigRecord SampleConfig() {
  door::ConfigRecord config = door::DefaultConfig();
  config.Reserved.Set("RSV");
  config.RemoteEditPassword.Set("QWXZ");
  // The fills follow the Set calls because each starts at the text's current length.
  FillPastLength(config.Reserved, 0x80);
  FillPastLength(config.SysOpName, 0x90);
  FillPastLength(config.BbsName, 0xA0);
  FillPastLength(config.RemoteEditPassword, 0xB0);
  FillPastLength(config.LogFileName, 0xC0);
  FillPastLength(config.DobbsBatPath, 0xD0);
  return config;
}

void WriteConfigFile(const door::ConfigRecord& config, const std::string& tail) {
  testing_support::WriteFileBytes(door::kConfigFileName, BytesOf(config) + tail);
}

std::string ConfigFileBytes() { return testing_support::ReadFileBytes(door::kConfigFileName); }

}  // namespace config_testing
