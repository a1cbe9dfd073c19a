#include "door/deposit_journal.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <cstring>
#include <string>
#include <string_view>

#include "common/byte_file.h"
#include "common/dos_path.h"
#include "common/error.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "door/open_file_wait.h"
#include "door/leased_file.h"

namespace door {

namespace {

constexpr std::size_t kEntrySize = sizeof(JournalEntry);
// The work file's tail is copied in pieces of this size.
constexpr std::int64_t kPiece = 64 * 1024;

constexpr std::size_t kBalanceSize = sizeof(BalanceEntry);
constexpr std::size_t kBalanceOffset = offsetof(AccountRecord, TimeBalance);

constexpr std::string_view kTrailerMark = "DEPOSIT.DAT redo journal, balances";
constexpr std::size_t kCountOffset = 40;
constexpr std::size_t kAppendedFromOffset = 44;
constexpr std::size_t kConsumedOffset = 48;  // 64 bits
constexpr std::size_t kChecksumOffset = 56;  // 64 bits
constexpr std::size_t kHandBackOffset = 64;  // three of 64 bits
constexpr std::size_t kBalanceCountOffset = 88;

void PutInt(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetInt(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 |
         std::uint32_t{at[3]} << 24;
}

void PutInt64(std::uint8_t* at, std::uint64_t value) {
  PutInt(at, static_cast<std::uint32_t>(value));
  PutInt(at + 4, static_cast<std::uint32_t>(value >> 32));
}

std::uint64_t GetInt64(const std::uint8_t* at) {
  return std::uint64_t{GetInt(at)} | std::uint64_t{GetInt(at + 4)} << 32;
}

std::uint8_t* BytesOf(JournalEntry& entry) { return reinterpret_cast<std::uint8_t*>(&entry.account); }

// The checksum guards against a journal cut or torn by a crash, not against
// a forger (who could compute any checksum): four independent lanes of
// multiply and shift over 64-bit words, so a journal of a few hundred
// thousand entries costs a few milliseconds.
std::uint64_t Checksum(const void* data, std::size_t size, std::uint64_t seed) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t lanes[4] = {seed ^ size, seed + kMultiplier, seed ^ 0xC2B2AE3D27D4EB4Fu, ~seed};
  auto mix = [](std::uint64_t lane, std::uint64_t word) {
    lane = (lane ^ word) * kMultiplier;
    return lane ^ (lane >> 31);
  };
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t at = 0;
  for (; at + 32 <= size; at += 32) {
    std::uint64_t words[4];
    std::memcpy(words, bytes + at, 32);  // little-endian hosts only read it as stored
    for (int i = 0; i < 4; ++i) lanes[i] = mix(lanes[i], words[i]);
  }
  std::uint64_t rest[4] = {0, 0, 0, 0};
  if (size > at) std::memcpy(rest, bytes + at, size - at);
  for (int i = 0; i < 4; ++i) lanes[i] = mix(lanes[i], rest[i] ^ static_cast<std::uint64_t>(i + 1));
  std::uint64_t hash = size * kMultiplier;
  for (std::uint64_t lane : lanes) hash = mix(hash, lane);
  return mix(hash, hash >> 17);
}

// Every byte of the trailer not named here is zero, so a change of any byte
// of a stored one shows. The checksum covers the balance entries, the new
// accounts, then the trailer with its checksum field still zero.
JournalEntry Trailer(const Journal& journal) {
  JournalEntry trailer;
  std::memset(&trailer, 0, sizeof trailer);
  trailer.record.Set(-1);
  std::uint8_t* bytes = BytesOf(trailer);
  std::memcpy(bytes, kTrailerMark.data(), kTrailerMark.size());
  PutInt(bytes + kCountOffset, static_cast<std::uint32_t>(journal.entries.size()));
  PutInt(bytes + kAppendedFromOffset, static_cast<std::uint32_t>(journal.appended_from));
  PutInt64(bytes + kConsumedOffset, static_cast<std::uint64_t>(journal.consumed));
  const Journal::HandBack& hand_back = journal.hand_back;
  std::uint8_t* at = bytes + kHandBackOffset;
  for (std::int64_t field : {hand_back.posting_at, hand_back.work_from, hand_back.bytes}) {
    PutInt64(at, static_cast<std::uint64_t>(field));
    at += 8;
  }
  PutInt(bytes + kBalanceCountOffset, static_cast<std::uint32_t>(journal.balances.size()));
  std::uint64_t checksum = Checksum(journal.balances.data(), journal.balances.size() * kBalanceSize, 0);
  checksum = Checksum(journal.entries.data(), journal.entries.size() * kEntrySize, checksum);
  PutInt64(bytes + kChecksumOffset, Checksum(&trailer, sizeof trailer, checksum));
  return trailer;
}

std::int64_t SizeOfFile(const char* name) {
  if (!common::FileExists(name)) return 0;
  auto file = common::ByteFile::Open(name, common::Access::kReadOnly);
  std::int64_t size = file.ByteSize();
  file.Close();
  return size;
}

// The entries fit DEPOSIT.DAT of `count` records: the balance entries in
// ascending order within the file and before `appended_from`, the new
// accounts numbered on from it.
bool FitsTheFile(const Journal& journal, std::int32_t count) {
  std::int64_t previous = -1;
  for (const BalanceEntry& entry : journal.balances) {
    const std::int64_t record = entry.record.Get();
    if (record <= previous || record >= count || record >= journal.appended_from) return false;
    previous = record;
  }
  std::int64_t next_appended = journal.appended_from;
  for (const JournalEntry& entry : journal.entries)
    if (entry.record.Get() != next_appended++) return false;
  return true;
}

// How many bytes of the recorded hand-back THEBANK.EXT holds at its place:
// all of them when a run stopped after writing them, fewer or none when it
// stopped before or while it wrote.
std::int64_t HandedBack(const Journal::HandBack& hand_back, common::ByteFile& work) {
  if (hand_back.bytes == 0 || !common::FileExists(kPostingFileName)) return 0;
  auto postings = common::ByteFile::Open(kPostingFileName, common::Access::kReadOnly);
  const std::int64_t there = std::min(hand_back.bytes, postings.ByteSize() - hand_back.posting_at);
  std::int64_t same = 0;
  while (same < there && hand_back.work_from + same < work.ByteSize()) {
    const std::int64_t piece = std::min({kPiece, there - same, work.ByteSize() - hand_back.work_from - same});
    const std::string mine = work.ReadRange(hand_back.work_from + same, piece);
    const std::string theirs = postings.ReadRange(hand_back.posting_at + same, piece);
    const auto differs = std::mismatch(mine.begin(), mine.end(), theirs.begin()).first;
    same += differs - mine.begin();
    if (differs != mine.end()) break;
  }
  postings.Close();
  return same;
}

// What the work file gained behind the consumed bytes goes back to
// THEBANK.EXT, then is cut from the work file. The journal records each
// hand-back before it is written, so a replay after a stop anywhere in
// between hands every byte back once.
void HandBackLatePostings(Journal& journal, common::ByteFile* work, int accounts_fd) {
  if (work == nullptr) return;
  // A line on its way through a descriptor opened before the claim is
  // handed back too, not erased with the work file.
  WaitUntilNoOtherOpener(work->Descriptor());
  work->Refresh();
  const std::int64_t size = work->ByteSize();
  if (size <= journal.consumed) return;
  Journal::HandBack& hand_back = journal.hand_back;
  std::int64_t from = journal.consumed;
  if (hand_back.bytes > 0 && hand_back.work_from >= journal.consumed && hand_back.work_from <= size)
    from = hand_back.work_from + HandedBack(hand_back, *work);
  if (from < size) {
    hand_back.posting_at = SizeOfFile(kPostingFileName);
    hand_back.work_from = from;
    hand_back.bytes = size - from;
    CommitJournal(journal, accounts_fd);
    // In pieces, so a tail of any size costs one piece of memory.
    auto postings = common::TextWriter::Append(kPostingFileName);
    for (std::int64_t at = from; at < size; at += kPiece)
      postings.Write(work->ReadRange(at, std::min(kPiece, size - at)));
    postings.Close();
  }
  work->Truncate(journal.consumed);
}

void RetireJournal(const Journal& journal, const common::ByteFile* work) {
  // The work file must be gone for good before the journal goes: the other
  // order could leave, after a power failure, postings applied but still
  // waiting to be applied. Only the files this run holds are removed: what
  // another program moved to their names meanwhile stays.
  if (work != nullptr)
    common::EraseFileIfSame(kPostingWorkName, common::IdentityOf(work->Descriptor(), kPostingWorkName));
  // And the journal's removal must reach the disk while DEPOSIT.DAT is still
  // leased: a journal back after a power failure would be replayed over what
  // the door wrote since.
  if (journal.file != common::FileIdentity{}) common::EraseFileIfSame(kJournalName, journal.file);
  if (common::FileExists(kJournalTempName)) common::EraseFile(kJournalTempName);
}

// The appended accounts that already stand at their place (a run stopped
// while or after writing them) stay there; the first that does not, and all
// after it, go to the end of the file as it stands. True when that moved any.
bool PlaceAppended(Journal& journal, common::RecordFile<AccountRecord>& file) {
  std::vector<JournalEntry>& entries = journal.entries;
  const std::int32_t count = file.Count();
  auto first = entries.begin();
  for (; first != entries.end() && first->record.Get() < count; ++first) {
    AccountRecord there;
    file.Seek(first->record.Get());
    file.Read(there);
    if (std::memcmp(&there, &first->account, sizeof there) != 0) break;
  }
  if (first == entries.end() || first->record.Get() == count) return false;
  journal.appended_from = count;
  std::int32_t next = count;
  for (auto it = first; it != entries.end(); ++it) it->record.Set(next++);
  return true;
}

// The balances go back in runs of records, each read, its TimeBalances
// patched and written back whole: one read and one write for many records.
// The other bytes go back as they were read, which loses nothing because the
// file is leased and nobody else writes it meanwhile. A run ends at about a
// megabyte, or where the next balance lies more than kGapPages pages on: a
// few unchanged pages more in one run cost the disk less than another
// request, while a sparse file (few postings to many accounts) still gets
// only the pages that change. What is written starts on its way to the disk
// every few megabytes, so that the sync at the end has little left to wait
// for.
void WriteInPlace(common::RecordFile<AccountRecord>& file, const std::vector<BalanceEntry>& balances) {
  constexpr std::int64_t kPage = 4096;
  constexpr std::int64_t kGapPages = 16;
  constexpr std::int32_t kRunRecords = (1 << 20) / kAccountRecordSize;
  constexpr std::int32_t kWritebackRecords = 2 * kRunRecords;
  auto page_of = [](const BalanceEntry& entry) {
    return (std::int64_t{entry.record.Get()} * kAccountRecordSize + static_cast<std::int64_t>(kBalanceOffset)) / kPage;
  };
  std::vector<AccountRecord> run;
  std::int32_t written_back = 0;
  for (std::size_t begin = 0, end = 0; begin < balances.size(); begin = end) {
    const std::int32_t first = balances[begin].record.Get();
    for (end = begin + 1; end < balances.size(); ++end) {
      if (balances[end].record.Get() - first >= kRunRecords) break;
      if (page_of(balances[end]) > page_of(balances[end - 1]) + kGapPages) break;
    }
    const auto count = static_cast<std::size_t>(balances[end - 1].record.Get() - first + 1);
    run.resize(count);
    file.Seek(first);
    file.ReadRun(run.data(), count);
    for (std::size_t i = begin; i < end; ++i)
      run[static_cast<std::size_t>(balances[i].record.Get() - first)].TimeBalance = balances[i].balance;
    file.Seek(first);
    file.WriteRun(run.data(), count);
    const std::int32_t written = file.Position();
    if (written - written_back >= kWritebackRecords) {
      file.StartWriteback(written_back, written - written_back);
      written_back = written;
    }
  }
}

}  // namespace

void CommitJournal(Journal& journal, int accounts_fd) {
  auto file = common::ReplacementFile<std::uint8_t>::Create(kJournalTempName, kJournalName, accounts_fd);
  if (accounts_fd < 0) file.KeepPrivate();
  file.WriteRun(reinterpret_cast<const std::uint8_t*>(journal.balances.data()),
                journal.balances.size() * kBalanceSize);
  file.WriteRun(reinterpret_cast<const std::uint8_t*>(journal.entries.data()), journal.entries.size() * kEntrySize);
  const JournalEntry trailer = Trailer(journal);
  file.WriteRun(reinterpret_cast<const std::uint8_t*>(&trailer), sizeof trailer);
  journal.file = file.Identity();
  file.Commit();
}

bool ReadJournal(Journal& journal, std::int64_t work_size) {
  journal.balances.clear();
  journal.entries.clear();
  if (!common::FileExists(kJournalName)) return false;
  auto file = common::ByteFile::Open(kJournalName, common::Access::kReadOnly);
  journal.file = common::IdentityOf(file.Descriptor(), kJournalName);
  const std::int64_t bytes = file.ByteSize();
  if (bytes < static_cast<std::int64_t>(kEntrySize)) return false;
  JournalEntry trailer;
  file.ReadInto(bytes - static_cast<std::int64_t>(kEntrySize), &trailer, sizeof trailer);
  const std::uint8_t* fields = BytesOf(trailer);
  const std::uint64_t appended_count = GetInt(fields + kCountOffset);
  const std::uint64_t balance_count = GetInt(fields + kBalanceCountOffset);
  if (std::memcmp(fields, kTrailerMark.data(), kTrailerMark.size()) != 0 || trailer.record.Get() != -1 ||
      static_cast<std::uint64_t>(bytes) != balance_count * kBalanceSize + (appended_count + 1) * kEntrySize)
    return false;
  journal.consumed = static_cast<std::int64_t>(GetInt64(fields + kConsumedOffset));
  if (journal.consumed < 0) return false;
  // Every balance entry is an account of DEPOSIT.DAT, and every new account
  // is one already written there or one still to come, of which there is at
  // most one for every two bytes of the work file (the shortest posting is a
  // letter and a colon): no more entries can be real, and no more are read.
  // Without DEPOSIT.DAT there is nothing the journal could be replayed on.
  if (!common::FileExists(kAccountFileName)) return false;
  auto accounts = common::RecordFile<AccountRecord>::Open(kAccountFileName, common::Access::kReadOnly);
  const std::int32_t account_count = accounts.Count();
  accounts.Close();
  const std::uint64_t new_accounts_at_most = static_cast<std::uint64_t>(std::max<std::int64_t>(work_size, 0) / 2 + 1);
  if (balance_count > static_cast<std::uint64_t>(account_count) ||
      appended_count > static_cast<std::uint64_t>(account_count) + new_accounts_at_most)
    return false;

  journal.balances.resize(balance_count);
  journal.entries.resize(appended_count);
  file.ReadInto(0, journal.balances.data(), balance_count * kBalanceSize);
  file.ReadInto(static_cast<std::int64_t>(balance_count * kBalanceSize), journal.entries.data(),
                appended_count * kEntrySize);
  file.Close();
  auto refuse = [&journal] {
    journal.balances.clear();
    journal.entries.clear();
    return false;
  };
  journal.appended_from = static_cast<std::int32_t>(GetInt(fields + kAppendedFromOffset));
  Journal::HandBack& hand_back = journal.hand_back;
  hand_back.posting_at = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset));
  hand_back.work_from = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset + 8));
  hand_back.bytes = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset + 16));
  const JournalEntry expected = Trailer(journal);
  if (journal.appended_from < 0 || hand_back.posting_at < 0 || hand_back.work_from < 0 ||
      hand_back.bytes < 0 || std::memcmp(&trailer, &expected, sizeof trailer) != 0 ||
      !FitsTheFile(journal, account_count))
    return refuse();
  return true;
}

void ApplyJournal(Journal& journal, common::RecordFile<AccountRecord>& file) {
  // Nothing to write: DEPOSIT.DAT is not synced.
  if (WritesNothing(journal)) return;
  if (PlaceAppended(journal, file)) CommitJournal(journal, file.Descriptor());
  WriteInPlace(file, journal.balances);
  for (const JournalEntry& entry : journal.entries) {
    if (file.Position() != entry.record.Get()) file.Seek(entry.record.Get());
    file.Write(entry.account);
  }
  file.Sync();
}

void ApplyJournal(Journal& journal, const LockWaitNotice& notice) {
  // Nothing to write: DEPOSIT.DAT is neither opened nor synced.
  if (WritesNothing(journal)) return;
  CloseWait wait(kAccountFileName, notice);
  LeasedFile<AccountRecord> file(kAccountFileName, Hold::kInPlace, wait);
  ApplyJournal(journal, file.File());
  file.Close();
}

void FinishJournal(Journal& journal, common::RecordFile<AccountRecord>& accounts, common::ByteFile* work) {
  ApplyJournal(journal, accounts);
  HandBackLatePostings(journal, work, accounts.Descriptor());
  RetireJournal(journal, work);
}

void FinishJournal(Journal& journal, common::ByteFile* work, const LockWaitNotice& notice) {
  if (WritesNothing(journal)) {
    HandBackLatePostings(journal, work, -1);
    RetireJournal(journal, work);
    return;
  }
  // Leased until the journal is gone: a door change let in before that would
  // be overwritten if the journal had to be replayed.
  CloseWait wait(kAccountFileName, notice);
  LeasedFile<AccountRecord> file(kAccountFileName, Hold::kInPlace, wait);
  FinishJournal(journal, file.File(), work);
  file.Close();
}

bool FinishPendingJournal(const WriterLock&, const LockWaitNotice& notice) {
  // The work file is opened once, here, for the whole replay.
  std::optional<common::ByteFile> work;
  if (common::FileExists(kPostingWorkName)) work = common::ByteFile::Open(kPostingWorkName);
  Journal journal;
  if (ReadJournal(journal, work ? work->ByteSize() : 0)) {
    FinishJournal(journal, work ? &*work : nullptr, notice);
    return true;
  }
  // A journal that never became complete was written by a run that changed
  // nothing in DEPOSIT.DAT; its work file is still waiting for a posting run.
  if (journal.file != common::FileIdentity{}) common::EraseFileIfSame(kJournalName, journal.file);
  if (common::FileExists(kJournalTempName)) common::EraseFile(kJournalTempName);
  return false;
}

}  // namespace door
