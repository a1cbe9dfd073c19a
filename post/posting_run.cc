#include "post/posting_run.h"

#include <cstdint>
#include <optional>
#include <string>

#include "common/account.h"
#include "common/deposit_journal.h"
#include "common/file.h"
#include "common/output.h"
#include "common/text.h"
#include "post/posting_book.h"
#include "post/posting_claim.h"
#include "post/posting_line.h"

namespace post {

namespace {

// Lines that name no account, kept for the sysop to mend.
constexpr const char* kBadLinesFileName = "THEBANK.BAD";

std::string ResultLine(const std::string& name, std::int32_t amount) {
  if (amount >= 0)
    return "  " + common::DecimalText(amount) + " minute(s) added to " + name + "'s account.";
  return "  " + common::DecimalText(-static_cast<std::int64_t>(amount)) + " minute(s) removed from " +
         name + "'s account.";
}

// Applies every line of the claimed THEBANK.EXT; the records it changes and
// appends reach DEPOSIT.DAT only through the journal, once every line is
// applied (post/posting_claim.h).
void ApplyPostings(common::TextReader& postings, common::PendingAccounts& accounts) {
  PostingBook book(accounts.File());
  std::optional<common::TextWriter> bad_lines;
  bool console_tried = false;

  std::string line;
  for (std::int32_t line_number = 1; postings.ReadLine(line); ++line_number) {
    PostingLine posting = ParsePostingLine(line);
    if (posting.kind == PostingLine::Kind::kBlank) continue;
    if (posting.kind == PostingLine::Kind::kNoName) {
      common::WriteOutputLine("Line " + common::DecimalText(line_number) +
                              " skipped: no account name.");
      if (!bad_lines) bad_lines = common::TextWriter::Append(kBadLinesFileName);
      bad_lines->Write(line + "\r\n");
      continue;
    }
    common::WriteOutputLine("Searching bank files for " + posting.name);
    PostingOutcome outcome = book.Post(posting.name, posting.amount);
    if (outcome.created)
      common::WriteOutputLine("Account not found... New account created for " + posting.name);
    common::WriteOutputLine(ResultLine(posting.name, posting.amount));
    // The console lines are buffered, so a console that takes nothing (a
    // full disk under a redirection) would only be noticed at the end. It is
    // tried once before the first account changes.
    if (!console_tried) {
      common::FlushOutput();
      console_tried = true;
    }
    accounts.Write(outcome.record_number, outcome.record);
  }

  if (bad_lines) bad_lines->Close();
  // Every line written so far must have reached the console before the
  // postings are given up.
  common::FlushOutput();
}

}  // namespace

void PostingRun() {
  if (!common::FileExists(common::kAccountFileName)) {
    common::WriteOutputLine("ERROR.  DEPOSIT.DAT was not found in the current directory.");
    return;
  }
  if (!PostingsWaiting()) {
    common::WriteOutputLine("ERROR. THEBANK.EXT was not found in the current directory.");
    return;
  }
  PostClaimed(ApplyPostings);
  common::WriteOutputLine("Done!");
}

}  // namespace post
