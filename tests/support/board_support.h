#pragma once

// The board files a maintenance run reads, in the current directory: a
// CONFIG.RA whose message base is the current directory, a USERS.BBS of the
// given users and a DEPOSIT.CFG of the defaults without a log.

#include <string>
#include <vector>

namespace testing_support {

void WriteBoardFiles(const std::vector<std::string>& users);

}  // namespace testing_support
