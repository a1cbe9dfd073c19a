#pragma once

// Limit records and DEPOSIT.SEC contents for the limits tests.

#include <string>
#include <vector>

#include "door/limits_file.h"
#include "support/test_support.h"

namespace limits_testing {

// A record whose sixteen fields all differ from those of any other seed, so
// a moved, lost or doubled record shows.
door::LimitRecord SampleLimits(int seed);

// `count` sample records, seeds 1 to count; the first, the base record, at
// level 0 as the door keeps it.
std::vector<door::LimitRecord> SampleTable(int count);

using testing_support::BytesOf;
// Records one after the other; takes a braced list of records too.
std::string BytesOf(const std::vector<door::LimitRecord>& records);

// Writes DEPOSIT.SEC in the current directory.
void WriteLimitsFile(const std::vector<door::LimitRecord>& records, const std::string& tail = {});
std::string LimitsFileBytes();

}  // namespace limits_testing
