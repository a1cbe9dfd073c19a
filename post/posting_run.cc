#include "post/posting_run.h"

#include <array>
#include <cstdint>
#include <span>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <cerrno>

#include "common/byte_file.h"
#include "common/error.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "common/output.h"
#include "common/text.h"
#include "common/safe_open.h"
#include "door/account.h"
#include "door/deposit_journal.h"
#include "door/leased_file.h"
#include "door/writer_lock.h"
#include "post/posting_book.h"
#include "post/posting_line.h"

namespace post {

namespace {

// Lines that name no account, kept for the sysop to mend.
constexpr const char* kBadLinesFileName = "THEBANK.BAD";

// The console lines of a posting are made in one buffer, which keeps its
// capacity from line to line.
void AppendResultLine(std::string& line, std::string_view name, std::int32_t amount) {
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

// The lines are read a run at a time, so that the look-ups of their names
// overlap their waits for memory.
struct LineRun {
  std::array<std::string, PostingBook::kRun> raw;
  std::array<PostingLine, PostingBook::kRun> postings;  // views into raw
  std::array<std::string_view, PostingBook::kRun> names;  // of the postings among them
  std::size_t size = 0;
  std::size_t named = 0;

  bool Read(common::TextReader& lines) {
    size = named = 0;
    while (size < raw.size() && lines.ReadLine(raw[size])) {
      postings[size] = ParsePostingLine(raw[size]);
      if (postings[size].kind == PostingLine::Kind::kPosting) names[named++] = postings[size].name;
      ++size;
    }
    return size > 0;
  }
  std::span<const std::string_view> Names() const { return {names.data(), named}; }
};

// The first pass: only the names are kept, so memory grows with the names,
// not with the lines.
void EnterNames(common::TextReader& lines, PostingBook& book) {
  LineRun run;
  while (run.Read(lines)) book.AddNames(run.Names());
}

// The second pass over the same bytes: every posting applied in file order,
// with its console lines. True when a line went to THEBANK.BAD.
bool PostLines(common::TextReader& lines, PostingBook& book) {
  std::optional<common::TextWriter> bad_lines;
  bool console_tried = false;
  std::int64_t number = 0;
  std::string line;
  LineRun run;
  std::int32_t accounts[PostingBook::kRun];
  while (run.Read(lines)) {
    book.Find(run.Names(), accounts);
    std::size_t named = 0;
    for (std::size_t i = 0; i < run.size; ++i) {
      ++number;
      const PostingLine& posting = run.postings[i];
      if (posting.kind == PostingLine::Kind::kBlank) continue;
      if (posting.kind == PostingLine::Kind::kNoName) {
        common::WriteOutputLine("Line " + common::DecimalText(number) + " skipped: no account name.");
        if (!bad_lines) bad_lines = common::TextWriter::Append(kBadLinesFileName);
        bad_lines->Write(run.raw[i] + "\r\n");
        continue;
      }
      // Every name was entered by the first pass; one that was not means
      // the work file changed between the passes.
      const std::int32_t account = accounts[named++];
      if (account < 0) common::ThrowError(common::kDiskReadError, door::kPostingWorkName);
      const std::string_view name = book.Name(account);  // in proper case
      line.assign("Searching bank files for ").append(name);
      common::WriteOutputLine(line);
      if (book.Post(account, posting.amount)) {
        line.assign("Account not found... New account created for ").append(name);
        common::WriteOutputLine(line);
      }
      line.clear();
      AppendResultLine(line, name, posting.amount);
      common::WriteOutputLine(line);
      // The console lines are buffered, so a console that takes nothing (a
      // full disk under a redirection) would only be noticed at the end. It
      // is tried once before the first account changes.
      if (!console_tried) {
        common::FlushOutput();
        console_tried = true;
      }
    }
  }
  if (bad_lines) bad_lines->Close();
  // Every line written so far must have reached the console before the
  // postings are given up.
  common::FlushOutput();
  return bad_lines.has_value();
}

// The claimed postings are as private as the accounts they go to. Only the
// owner of the work file may change its mode; for anyone else it keeps its
// own.
void TakeModeOfAccounts(const common::ByteFile& work, const common::RecordFile<door::AccountRecord>& accounts) {
  struct stat st;
  common::StatusOf(accounts.Descriptor(), st, door::kAccountFileName);
  if (fchmod(work.Descriptor().Get(), st.st_mode & 0777) != 0 && errno != EPERM)
    common::ThrowSystemError(errno, door::kPostingWorkName, true);
}

// Posts THEBANK.EXT (claiming it) or the work file a stopped run left.
void PostFile(bool claim) {
  // The work file is opened once: after the claim its name may come to hold
  // any file, so every step on it (its mode, its lines, the hand-back, the
  // cut) goes through this descriptor.
  auto work = common::ByteFile::Open(claim ? door::kPostingFileName : door::kPostingWorkName);
  // Opened before the claim: a DEPOSIT.DAT that cannot be written stops the
  // run with THEBANK.EXT where it was.
  auto accounts = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  if (claim) {
    common::RenameFile(door::kPostingFileName, door::kPostingWorkName);
    TakeModeOfAccounts(work, accounts);
  }
  auto lines = common::TextReader::Over(work.Descriptor(), door::kPostingWorkName);
  // What the file holds at the claim is this run's; what is added behind it
  // is handed back when the journal is finished, whatever the file ends with.
  const std::int64_t taken = lines.Size();
  lines.LimitTo(taken);

  PostingBook book;
  EnterNames(lines, book);
  // From the read of the accounts until the journal is retired, DEPOSIT.DAT
  // is leased: a door that opens it meanwhile waits in its open, so none of
  // its changes falls between the read and the write, nor before a replay
  // that would write over it. A door that asks meanwhile only makes the rest
  // wait for it: the run goes on to its end. Without a name to post to,
  // DEPOSIT.DAT is not read at all.
  door::Lease lease;
  if (book.NameCount() > 0) {
    door::CloseWait wait(door::kAccountFileName);
    lease = wait.Take(accounts, door::Hold::kInPlace);
    book.ReadAccounts(accounts);
  }
  lines.Rewind();
  const bool bad_lines = PostLines(lines, book);
  lines.Close();

  door::Journal journal = book.Changes(taken);
  // A file that changes no account and sends no line to THEBANK.BAD (empty,
  // or blank lines only) needs no journal: posting it again would change
  // nothing either.
  if (!door::WritesNothing(journal) || bad_lines) door::CommitJournal(journal, accounts.Descriptor());
  door::FinishJournal(journal, accounts, &work);
  work.Close();
  accounts.Close();
}

}  // namespace

bool PostingsWaiting() {
  return common::FileExists(door::kPostingFileName) || common::FileExists(door::kPostingWorkName) ||
         common::FileExists(door::kJournalName);
}

PostingEnd PostingRun() {
  if (!common::FileExists(door::kAccountFileName)) {
    common::WriteOutputLine("ERROR.  DEPOSIT.DAT was not found in the current directory.");
    return PostingEnd::kNoAccountFile;
  }
  if (!PostingsWaiting()) {
    common::WriteOutputLine("ERROR. THEBANK.EXT was not found in the current directory.");
    return PostingEnd::kNothingToPost;
  }
  door::WriterLock lock;
  // A run that stopped after its journal was complete is finished first.
  door::FinishPendingJournal(lock);
  if (common::FileExists(door::kPostingWorkName)) PostFile(false);
  if (common::FileExists(door::kPostingFileName)) PostFile(true);
  common::WriteOutputLine("Done!");
  return PostingEnd::kPosted;
}

}  // namespace post
