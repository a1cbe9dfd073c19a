#include "post/posting_run.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "door/account.h"
#include "door/deposit_journal.h"
#include "common/dos_path.h"
#include "common/text_file.h"
#include "common/output.h"
#include "common/text.h"
#include "post/posting_book.h"
#include "post/posting_claim.h"
#include "post/posting_line.h"

namespace post {

namespace {

// Lines that name no account, kept for the sysop to mend.
constexpr const char* kBadLinesFileName = "THEBANK.BAD";

// The console lines of a posting are made in one buffer, which keeps its
// capacity from line to line.
void AppendResultLine(std::string& line, const std::string& name, std::int32_t amount) {
  line += "  ";
  if (amount >= 0) {
    line += common::DecimalText(amount);
    line += " minute(s) added to ";
  } else {
    line += common::DecimalText(-static_cast<std::int64_t>(amount));
    line += " minute(s) removed from ";
  }
  line += name;
  line += "'s account.";
}

// The posting file read whole and taken apart, before any account is read.
struct PostingText {
  std::vector<PostingLine> postings;  // line N at N - 1
  std::vector<std::string> bad_lines;  // the lines of kNoName, as read, in order
  std::vector<std::string_view> names;  // of every posting, in file order
};

PostingText ReadPostings(common::TextReader& reader) {
  PostingText text;
  std::string line;
  while (reader.ReadLine(line)) {
    text.postings.push_back(ParsePostingLine(line));
    if (text.postings.back().kind == PostingLine::Kind::kNoName) text.bad_lines.push_back(line);
  }
  for (const PostingLine& posting : text.postings)
    if (posting.kind == PostingLine::Kind::kPosting) text.names.push_back(posting.name);
  return text;
}

// Applies every line of the claimed THEBANK.EXT; the records it changes and
// appends reach DEPOSIT.DAT only through the journal, once every line is
// applied (post/posting_claim.h).
void ApplyPostings(common::TextReader& reader, door::PendingAccounts& accounts) {
  PostingText text = ReadPostings(reader);
  PostingBook book(accounts.File(), text.names);
  std::optional<common::TextWriter> bad_lines;
  bool console_tried = false;
  std::size_t bad = 0, listed = 0;
  std::string line;

  for (std::size_t i = 0; i < text.postings.size(); ++i) {
    const PostingLine& posting = text.postings[i];
    if (posting.kind == PostingLine::Kind::kBlank) continue;
    if (posting.kind == PostingLine::Kind::kNoName) {
      common::WriteOutputLine("Line " + common::DecimalText(static_cast<std::int64_t>(i) + 1) +
                              " skipped: no account name.");
      if (!bad_lines) bad_lines = common::TextWriter::Append(kBadLinesFileName);
      bad_lines->Write(text.bad_lines[bad++] + "\r\n");
      continue;
    }
    line.assign("Searching bank files for ").append(posting.name);
    common::WriteOutputLine(line);
    PostingOutcome outcome = book.PostListed(listed++, posting.amount);
    if (outcome.created) {
      line.assign("Account not found... New account created for ").append(posting.name);
      common::WriteOutputLine(line);
    }
    line.clear();
    AppendResultLine(line, posting.name, posting.amount);
    common::WriteOutputLine(line);
    // The console lines are buffered, so a console that takes nothing (a
    // full disk under a redirection) would only be noticed at the end. It is
    // tried once before the first account changes.
    if (!console_tried) {
      common::FlushOutput();
      console_tried = true;
    }
  }
  // Each record once, as the last posting to it left it.
  const std::vector<PostingOutcome> changes = book.Changes();
  accounts.Reserve(changes.size());
  for (const PostingOutcome& change : changes) accounts.Write(change.record_number, change.record);

  if (bad_lines) bad_lines->Close();
  // Every line written so far must have reached the console before the
  // postings are given up.
  common::FlushOutput();
}

}  // namespace

void PostingRun() {
  if (!common::FileExists(door::kAccountFileName)) {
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
