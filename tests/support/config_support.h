#pragma once

// DEPOSIT.CFG records for the configuration tests.

#include <string>

#include "door/config_file.h"
#include "support/test_support.h"

namespace config_testing {

// A record as a sysop's file might hold it: reserved bytes in use, leftovers
// behind every text's length, and a password.
door::ConfigRecord SampleConfig();

using testing_support::BytesOf;

// Writes DEPOSIT.CFG in the current directory, `tail` behind the record.
void WriteConfigFile(const door::ConfigRecord& config, const std::string& tail = {});
std::string ConfigFileBytes();

}  // namespace config_testing
