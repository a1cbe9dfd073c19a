// tillpost: credits the minutes of THEBANK.EXT to the accounts of DEPOSIT.DAT.

#include "common/info_request.h"
#include "common/run_main.h"
#include "post/posting_run.h"
#include "tillpost/help_text.h"

namespace {

// The number tillkeep gives for the same missing file, so that one script or
// unit reads both programs alike.
constexpr int kExitNoAccountFile = 14;

int ExitStatus(post::PostingEnd end) {
  switch (end) {
    case post::PostingEnd::kPosted:
    case post::PostingEnd::kNothingToPost: return 0;
    case post::PostingEnd::kNoAccountFile: return kExitNoAccountFile;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return common::RunMain([&] {
    // --help (-h) and --version; every other parameter is ignored.
    if (common::AnswerInfoRequest("tillpost", tillpost::HelpLines(), {argv + 1, argv + argc})) return 0;
    return ExitStatus(post::PostingRun());
  });
}
