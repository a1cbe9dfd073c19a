/*
 * Holds the exact text of the summary line that SummaryLine makes from a run's outcome, the
 * dry-run flag, the way the run stopped and its seconds. No maintenance is run: Outcome and
 * WithoutFiles put the results together by hand, and the table pairs each with a stop and the line
 * expected. The finished passes decide which counts appear, the stop decides what stands in
 * brackets after "Summary", and a dry run changes the wording of both.
 */
#include "tillkeep/maint_command.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error.h"
#include "tillkeep/exit_status.h"

namespace tillkeep {
namespace {

// A run that went as far as `passes` passes (0 to 3) with these counts.
batch::RunOutcome Outcome(int passes, batch::RunEnd end = batch::RunEnd::kComplete) {
  batch::RunOutcome outcome;
  outcome.end = end;
  // The four counts all differ, so two figures in each other's place would show. They are filled
  // in however few passes finished: Outcome(1) carries 3 removed messages, yet its line must say
  // "messages not purged", so the text has to follow the flags below and not the counts.
  outcome.tally = {.accounts_kept = 10, .accounts_dropped = 2, .messages_removed = 3, .transactions_removed = 4};
  // The passes run in a fixed order, so each number includes the ones before it: 2 means accounts
  // and messages are done and transactions are not.
  outcome.accounts_cleaned = passes >= 1;
  outcome.messages_purged = passes >= 2;
  outcome.transactions_purged = passes >= 3;
  return outcome;
}

// A complete run in which DEPOSIT.MSG, BANKBOOK.DAT or both did not exist. The passes still count
// as finished, so the line gives 0 with the missing file's name and not "not purged".
batch::RunOutcome WithoutFiles(bool messages, bool history) {
  batch::RunOutcome outcome = Outcome(3);
  outcome.no_message_file = messages;
  outcome.no_history_file = history;
  if (messages) outcome.tally.messages_removed = 0;
  if (history) outcome.tally.transactions_removed = 0;
  return outcome;
}

// Every form of the one line a --maint run ends with: a run that got to its
// end, one that stopped early (before any change), one a run-time error or a
// signal ended after some of its passes, each also as a dry run.
TEST(MaintSummaryTest, EachWayARunEndsHasItsForm) {
  // The field `by` names what broke the run off and is empty when the run came to its own end.
  // With a name, the line says "stopped by" and that name. Without one, a status other than
  // kExitDone is given as a number, as in "exit status 12".
  const RunStop done{.status = kExitDone, .by = {}};
  const RunStop error3{.status = common::kPathNotFound, .by = "run-time error 3"};
  const RunStop error5{.status = common::kAccessDenied, .by = "run-time error 5"};
  // 143 is 128 + 15, the usual shell status for a process ended by SIGTERM, as 130 is 128 + 2 for
  // SIGINT. The line shows the signal's name and not this number.
  const RunStop sigterm{.status = 143, .by = "SIGTERM"};
  struct Case {
    const char* why;
    batch::RunOutcome outcome;
    bool dry_run;
    RunStop stop;
    // Printed with two decimals in every case, so 0.5 becomes "0.50" and 60.0 becomes "60.00".
    double seconds;
    std::string line;
  } cases[] = {
      {"complete", Outcome(3), false, done, 0.02,
       "Summary: accounts kept 10, dropped 2; messages removed 3; transactions removed 4; 0.02 seconds."},
      {"no DEPOSIT.MSG", WithoutFiles(true, false), false, done, 0.02,
       "Summary: accounts kept 10, dropped 2; messages removed 0 (no DEPOSIT.MSG); transactions removed 4; "
       "0.02 seconds."},
      {"neither DEPOSIT.MSG nor BANKBOOK.DAT", WithoutFiles(true, true), false, done, 0.02,
       "Summary: accounts kept 10, dropped 2; messages removed 0 (no DEPOSIT.MSG); transactions removed 0 "
       "(no BANKBOOK.DAT); 0.02 seconds."},
      {"a dry run", Outcome(3), true, done, 0.02,
       "Summary (dry run, nothing changed): accounts to keep 10, to drop 2; messages to remove 3; transactions "
       "to remove 4; 0.02 seconds."},
      {"a dry run without BANKBOOK.DAT", WithoutFiles(false, true), true, done, 0.02,
       "Summary (dry run, nothing changed): accounts to keep 10, to drop 2; messages to remove 3; transactions "
       "to remove 0 (no BANKBOOK.DAT); 0.02 seconds."},
      // An early stop counts nothing, whatever a guard had read.
      {"an early stop", Outcome(0, batch::RunEnd::kNoUserFile), false, {.status = 12, .by = {}}, 0.01,
       "Summary (stopped early, exit status 12): nothing changed; 0.01 seconds."},
      {"a dry run's early stop", Outcome(0, batch::RunEnd::kBoardBusy), true, {.status = 30, .by = {}}, 0.01,
       "Summary (dry run; stopped early, exit status 30): nothing changed; 0.01 seconds."},
      {"a backup not kept", Outcome(3), false, {.status = kExitBackupSkipped, .by = {}}, 0.5,
       "Summary (a backup not kept, exit status 40): accounts kept 10, dropped 2; messages removed 3; "
       "transactions removed 4; 0.50 seconds."},
      {"a run-time error after the account pass", Outcome(1), false, error5, 0.03,
       "Summary (stopped by run-time error 5): accounts kept 10, dropped 2; messages not purged; transactions "
       "not purged; 0.03 seconds."},
      {"a run-time error in the last pass", Outcome(2), false, error5, 0.03,
       "Summary (stopped by run-time error 5): accounts kept 10, dropped 2; messages removed 3; transactions "
       "not purged; 0.03 seconds."},
      // Within the account pass: its counts so far are no result.
      {"a run-time error before any pass finished", Outcome(0), false, error3, 0.0,
       "Summary (stopped by run-time error 3): nothing changed; 0.00 seconds."},
      {"a dry run's run-time error", Outcome(0), true, error3, 0.0,
       "Summary (dry run; stopped by run-time error 3): nothing changed; 0.00 seconds."},
      {"a dry run's run-time error after the account pass", Outcome(1), true, error5, 0.0,
       "Summary (dry run; stopped by run-time error 5): accounts to keep 10, to drop 2; messages not purged; "
       "transactions not purged; 0.00 seconds."},
      {"a signal after two passes", Outcome(2), false, sigterm, 1.25,
       "Summary (stopped by SIGTERM): accounts kept 10, dropped 2; messages removed 3; transactions not "
       "purged; 1.25 seconds."},
      {"a signal during the wait", Outcome(0), false, sigterm, 60.0,
       "Summary (stopped by SIGTERM): nothing changed; 60.00 seconds."},
      {"a dry run's signal", Outcome(0), true, {.status = 130, .by = "SIGINT"}, 0.0,
       "Summary (dry run; stopped by SIGINT): nothing changed; 0.00 seconds."},
  };
  for (const Case& c : cases) {
    // The row's description goes into the failure output, since the loop checks all rows on the
    // same source line.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(SummaryLine(c.outcome, c.dry_run, c.stop, c.seconds), c.line);
  }
}

}  // namespace
}  // namespace tillkeep
