#include "post/posting_claim.h"

#include <algorithm>
#include <cstdint>

#include "door/account.h"
#include "door/deposit_journal.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "common/byte_file.h"
#include "door/writer_lock.h"

namespace post {

namespace {

std::int64_t WorkFileSize() {
  auto work = common::ByteFile::Open(door::kPostingWorkName, common::Access::kReadOnly);
  std::int64_t size = work.ByteSize();
  work.Close();
  return size;
}

void PostOneFile(const PostLines& post_lines, bool claim) {
  auto lines = common::TextReader::Open(claim ? door::kPostingFileName : door::kPostingWorkName);
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  // The reader keeps the claimed file open under its new name.
  if (claim) common::RenameFile(door::kPostingFileName, door::kPostingWorkName);
  const std::int64_t size_at_claim = WorkFileSize();

  door::PendingAccounts accounts(file);
  post_lines(lines, accounts);
  door::Journal journal;
  journal.entries = accounts.TakeEntries();
  // Bytes added behind the claim and not read belong to the next run; bytes
  // behind an end-of-file mark that were there at the claim do not.
  journal.consumed = std::max(lines.BytesRead(), size_at_claim);
  lines.Close();
  file.Close();

  door::CommitJournal(journal);
  door::FinishJournal(journal);
}

}  // namespace

bool PostingsWaiting() {
  return common::FileExists(door::kPostingFileName) || common::FileExists(door::kPostingWorkName) ||
         common::FileExists(door::kJournalName);
}

void PostClaimed(const PostLines& post_lines) {
  door::WriterLock lock;
  if (common::FileExists(door::kPostingWorkName)) PostOneFile(post_lines, false);
  if (common::FileExists(door::kPostingFileName)) PostOneFile(post_lines, true);
}

}  // namespace post
