#include "post/posting_claim.h"

#include <algorithm>
#include <cstdint>

#include "common/account.h"
#include "common/deposit_journal.h"
#include "common/file.h"
#include "common/writer_lock.h"

namespace post {

namespace {

std::int64_t WorkFileSize() {
  auto work = common::RecordFile::Open(common::kPostingWorkName, 1, common::Access::kReadOnly);
  std::int64_t size = work.ByteSize();
  work.Close();
  return size;
}

void PostOneFile(const PostLines& post_lines, bool claim) {
  auto lines = common::TextReader::Open(claim ? common::kPostingFileName : common::kPostingWorkName);
  auto file = common::RecordFile::Open(common::kAccountFileName, common::kAccountRecordSize);
  // The reader keeps the claimed file open under its new name.
  if (claim) common::RenameFile(common::kPostingFileName, common::kPostingWorkName);
  const std::int64_t size_at_claim = WorkFileSize();

  common::PendingAccounts accounts(file);
  post_lines(lines, accounts);
  common::Journal journal;
  journal.entries = accounts.TakeEntries();
  // Bytes added behind the claim and not read belong to the next run; bytes
  // behind an end-of-file mark that were there at the claim do not.
  journal.consumed = std::max(lines.BytesRead(), size_at_claim);
  lines.Close();
  file.Close();

  common::CommitJournal(journal);
  common::FinishJournal(journal);
}

}  // namespace

bool PostingsWaiting() {
  return common::FileExists(common::kPostingFileName) || common::FileExists(common::kPostingWorkName) ||
         common::FileExists(common::kJournalName);
}

void PostClaimed(const PostLines& post_lines) {
  common::WriterLock lock;
  if (common::FileExists(common::kPostingWorkName)) PostOneFile(post_lines, false);
  if (common::FileExists(common::kPostingFileName)) PostOneFile(post_lines, true);
}

}  // namespace post
