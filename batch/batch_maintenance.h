#pragma once

#include <string_view>

namespace batch {

// How the unattended run ended: kComplete gets the closing banner, kStopped
// (an early stop with its message) does not; both end with exit code 0.
enum class RunEnd { kComplete, kStopped };

// The "DIR /MAINT" run: `directory` is the first command-line parameter as
// typed, the directory of CONFIG.RA. Writes plain lines to standard output.
RunEnd BatchMaintenance(std::string_view directory);

}  // namespace batch
