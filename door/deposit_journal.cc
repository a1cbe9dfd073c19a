#include "door/deposit_journal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "common/byte_file.h"
#include "door/open_file_wait.h"

namespace door {

namespace {

#pragma pack(push, 1)
struct JournalRecord {
  common::Int32LE record;
  std::uint8_t bytes[kAccountRecordSize];
};
#pragma pack(pop)
static_assert(sizeof(JournalRecord) == 155);

constexpr std::string_view kTrailerMark = "DEPOSIT.DAT redo journal, complete";
constexpr std::size_t kCountOffset = 40;
constexpr std::size_t kChecksumOffset = 44;
constexpr std::size_t kConsumedOffset = 48;  // 64 bits

constexpr std::uint32_t kChecksumStart = 2166136261u;

// FNV-1a over the entries as stored, one entry at a time.
std::uint32_t Checksum(std::uint32_t hash, const JournalRecord& record) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}

void PutInt(std::uint8_t* at, std::uint32_t value) {
  common::Int32LE v;
  v.Set(static_cast<std::int32_t>(value));
  std::memcpy(at, v.bytes, 4);
}

std::uint32_t GetInt(const std::uint8_t* at) {
  common::Int32LE v;
  std::memcpy(v.bytes, at, 4);
  return static_cast<std::uint32_t>(v.Get());
}

// `checksum` is that of the `count` entries before it; the trailer's own
// bytes, its checksum field still zero, are the last it covers.
JournalRecord Trailer(std::uint32_t checksum, std::size_t count, std::int64_t consumed) {
  JournalRecord trailer{};
  trailer.record.Set(-1);
  std::memcpy(trailer.bytes, kTrailerMark.data(), kTrailerMark.size());
  PutInt(trailer.bytes + kCountOffset, static_cast<std::uint32_t>(count));
  PutInt(trailer.bytes + kConsumedOffset, static_cast<std::uint32_t>(consumed));
  PutInt(trailer.bytes + kConsumedOffset + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(consumed) >> 32));
  PutInt(trailer.bytes + kChecksumOffset, Checksum(checksum, trailer));
  return trailer;
}

std::int64_t ConsumedOf(const JournalRecord& trailer) {
  std::uint64_t low = GetInt(trailer.bytes + kConsumedOffset);
  std::uint64_t high = GetInt(trailer.bytes + kConsumedOffset + 4);
  return static_cast<std::int64_t>(high << 32 | low);
}

// What the work file gained behind the consumed bytes goes back to
// THEBANK.EXT, then is cut from the work file, so that a second finish of the
// same journal hands nothing back twice.
void HandBackLatePostings(std::int64_t consumed) {
  if (!common::FileExists(kPostingWorkName)) return;
  // A line on its way through a descriptor opened before the claim is
  // handed back too, not erased with the work file.
  WaitUntilNoOtherOpener(kPostingWorkName);
  auto work = common::ByteFile::Open(kPostingWorkName);
  const std::int64_t size = work.ByteSize();
  if (size <= consumed) {
    work.Close();
    return;
  }
  const std::string tail = work.ReadRange(consumed, size - consumed);
  auto postings = common::TextWriter::Append(kPostingFileName);
  postings.Write(tail);
  postings.Close();
  work.Truncate(consumed);
  work.Close();
}

void RetireJournal() {
  // The work file must be gone for good before the journal goes: the other
  // order could leave, after a power failure, postings applied but still
  // waiting to be applied.
  if (common::FileExists(kPostingWorkName)) common::EraseFileDurably(kPostingWorkName);
  if (common::FileExists(kJournalName)) common::EraseFile(kJournalName);
  if (common::FileExists(kJournalTempName)) common::EraseFile(kJournalTempName);
}

}  // namespace

void CommitJournal(const Journal& journal) {
  auto file = common::ReplacementFile<JournalRecord>::Create(kJournalTempName, kJournalName);
  std::uint32_t checksum = kChecksumStart;
  for (const JournalEntry& entry : journal.entries) {
    JournalRecord record;
    record.record.Set(entry.record);
    std::memcpy(record.bytes, &entry.account, kAccountRecordSize);
    checksum = Checksum(checksum, record);
    file.Write(record);
  }
  file.Write(Trailer(checksum, journal.entries.size(), journal.consumed));
  file.Commit();
}

bool ReadJournal(Journal& journal) {
  std::vector<JournalEntry>& entries = journal.entries;
  entries.clear();
  if (!common::FileExists(kJournalName)) return false;
  auto file = common::RecordFile<JournalRecord>::Open(kJournalName, common::Access::kReadOnly);
  const std::int32_t count = file.Count();
  if (count < 1) return false;
  entries.resize(static_cast<std::size_t>(count - 1));
  std::uint32_t checksum = kChecksumStart;
  for (JournalEntry& entry : entries) {
    JournalRecord record;
    file.Read(record);
    checksum = Checksum(checksum, record);
    entry.record = record.record.Get();
    std::memcpy(&entry.account, record.bytes, kAccountRecordSize);
  }
  JournalRecord trailer;
  file.Read(trailer);
  file.Close();
  const JournalRecord expected = Trailer(checksum, entries.size(), ConsumedOf(trailer));
  if (std::memcmp(&trailer, &expected, sizeof trailer) != 0) {
    entries.clear();
    return false;
  }
  journal.consumed = ConsumedOf(trailer);
  return true;
}

void ApplyJournal(const Journal& journal) {
  auto file = common::RecordFile<AccountRecord>::Open(kAccountFileName);
  const std::vector<JournalEntry>& entries = journal.entries;
  // The records already in the file go through a mapping of it: they lie
  // scattered, and a write for each costs more than a page fault for each
  // page. The appended ones follow them and go out in large writes.
  std::size_t in_place = 0;
  while (in_place < entries.size() && entries[in_place].record < file.Count()) ++in_place;
  std::size_t written = 0;
  if (file.WriteMapped(in_place, [&entries](std::size_t i) {
        return common::PlacedRecord<AccountRecord>{entries[i].record, &entries[i].account};
      }))
    written = in_place;
  for (std::size_t i = written; i < entries.size(); ++i) {
    // A seek writes what is gathered: records that follow each other go
    // without one.
    if (file.Position() != entries[i].record) file.Seek(entries[i].record);
    file.Write(entries[i].account);
  }
  file.Sync();
  file.Close();
}

void FinishJournal(const Journal& journal) {
  ApplyJournal(journal);
  HandBackLatePostings(journal.consumed);
  RetireJournal();
}

bool FinishPendingJournal() {
  Journal journal;
  if (ReadJournal(journal)) {
    FinishJournal(journal);
    return true;
  }
  // A journal that never became complete was written by a run that changed
  // nothing in DEPOSIT.DAT; its work file is still waiting for a posting run.
  if (common::FileExists(kJournalName)) common::EraseFile(kJournalName);
  if (common::FileExists(kJournalTempName)) common::EraseFile(kJournalTempName);
  return false;
}

PendingAccounts::PendingAccounts(common::RecordFile<AccountRecord>& file) : file_(file), count_(file.Count()) {}

// The written records are kept in a sorted vector: a run writes them in
// ascending order, each a push at the end.
void PendingAccounts::Read(std::int32_t record, AccountRecord& account) {
  auto it = std::lower_bound(written_.begin(), written_.end(), record,
                             [](const JournalEntry& entry, std::int32_t r) { return entry.record < r; });
  if (it != written_.end() && it->record == record) {
    account = it->account;
    return;
  }
  file_.Seek(record);
  file_.Read(account);
}

void PendingAccounts::Write(std::int32_t record, const AccountRecord& account) {
  if (record < 0 || record > count_) common::ThrowError(common::kDiskWriteError, kAccountFileName);
  if (record == count_) ++count_;
  if (written_.empty() || written_.back().record < record) {
    written_.push_back({record, account});
    return;
  }
  auto it = std::lower_bound(written_.begin(), written_.end(), record,
                             [](const JournalEntry& entry, std::int32_t r) { return entry.record < r; });
  if (it != written_.end() && it->record == record)
    it->account = account;
  else
    written_.insert(it, {record, account});
}

}  // namespace door
