// tillpost: credits the minutes of THEBANK.EXT to the accounts of DEPOSIT.DAT.

#include "common/info_request.h"
#include "common/run_main.h"
#include "post/posting_run.h"
#include "tillpost/help_text.h"

int main(int argc, char** argv) {
  return common::RunMain([&] {
    // --help and --version; every other parameter is ignored.
    if (common::AnswerInfoRequest("tillpost", tillpost::HelpLines(), {argv + 1, argv + argc})) return 0;
    post::PostingRun();
    return 0;
  });
}
