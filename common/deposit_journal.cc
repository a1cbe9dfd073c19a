#include "common/deposit_journal.h"

#include <cstring>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/file.h"
#include "common/open_file_wait.h"

namespace common {

namespace {

#pragma pack(push, 1)
struct JournalRecord {
  Int32LE record;
  std::uint8_t bytes[kAccountRecordSize];
};
#pragma pack(pop)
static_assert(sizeof(JournalRecord) == 155);

constexpr std::string_view kTrailerMark = "DEPOSIT.DAT redo journal, complete";
constexpr std::size_t kCountOffset = 40;
constexpr std::size_t kChecksumOffset = 44;
constexpr std::size_t kConsumedOffset = 48;  // 64 bits

// FNV-1a over the entries as stored.
std::uint32_t Checksum(const std::vector<JournalRecord>& records) {
  std::uint32_t hash = 2166136261u;
  for (const JournalRecord& r : records) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i) hash = (hash ^ p[i]) * 16777619u;
  }
  return hash;
}

void PutInt(std::uint8_t* at, std::uint32_t value) {
  Int32LE v;
  v.Set(static_cast<std::int32_t>(value));
  std::memcpy(at, v.bytes, 4);
}

std::uint32_t GetInt(const std::uint8_t* at) {
  Int32LE v;
  std::memcpy(v.bytes, at, 4);
  return static_cast<std::uint32_t>(v.Get());
}

JournalRecord Trailer(const std::vector<JournalRecord>& records, std::int64_t consumed) {
  JournalRecord trailer{};
  trailer.record.Set(-1);
  std::memcpy(trailer.bytes, kTrailerMark.data(), kTrailerMark.size());
  PutInt(trailer.bytes + kCountOffset, static_cast<std::uint32_t>(records.size()));
  PutInt(trailer.bytes + kConsumedOffset, static_cast<std::uint32_t>(consumed));
  PutInt(trailer.bytes + kConsumedOffset + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(consumed) >> 32));
  std::vector<JournalRecord> with_consumed = records;
  with_consumed.push_back(trailer);
  PutInt(trailer.bytes + kChecksumOffset, Checksum(with_consumed));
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
  if (!FileExists(kPostingWorkName)) return;
  // A line on its way through a descriptor opened before the claim is
  // handed back too, not erased with the work file.
  WaitUntilNoOtherOpener(kPostingWorkName);
  auto work = RecordFile::Open(kPostingWorkName, 1);
  const std::int64_t size = work.ByteSize();
  if (size <= consumed) {
    work.Close();
    return;
  }
  std::string tail(static_cast<std::size_t>(size - consumed), '\0');
  work.Seek(static_cast<std::int32_t>(consumed));
  for (char& byte : tail) work.Read(&byte);
  auto postings = TextWriter::Append(kPostingFileName);
  postings.Write(tail);
  postings.Close();
  work.Truncate(consumed);
  work.Close();
}

void RetireJournal() {
  // The work file must be gone for good before the journal goes: the other
  // order could leave, after a power failure, postings applied but still
  // waiting to be applied.
  if (FileExists(kPostingWorkName)) EraseFileDurably(kPostingWorkName);
  if (FileExists(kJournalName)) EraseFile(kJournalName);
  if (FileExists(kJournalTempName)) EraseFile(kJournalTempName);
}

}  // namespace

void CommitJournal(const Journal& journal) {
  const std::vector<JournalEntry>& entries = journal.entries;
  std::vector<JournalRecord> records(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    records[i].record.Set(entries[i].record);
    std::memcpy(records[i].bytes, &entries[i].account, kAccountRecordSize);
  }
  auto file = ReplacementFile::Create(kJournalTempName, kJournalName, sizeof(JournalRecord));
  for (const JournalRecord& r : records) file.Write(r);
  file.Write(Trailer(records, journal.consumed));
  file.Commit();
}

bool ReadJournal(Journal& journal) {
  std::vector<JournalEntry>& entries = journal.entries;
  entries.clear();
  if (!FileExists(kJournalName)) return false;
  auto file = RecordFile::Open(kJournalName, sizeof(JournalRecord), Access::kReadOnly);
  const std::int32_t count = file.Count();
  if (count < 1) return false;
  std::vector<JournalRecord> records(static_cast<std::size_t>(count - 1));
  for (JournalRecord& r : records) file.Read(r);
  JournalRecord trailer;
  file.Read(trailer);
  file.Close();
  const JournalRecord expected = Trailer(records, ConsumedOf(trailer));
  if (std::memcmp(&trailer, &expected, sizeof trailer) != 0) return false;
  journal.consumed = ConsumedOf(trailer);
  entries.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    entries[i].record = records[i].record.Get();
    std::memcpy(&entries[i].account, records[i].bytes, kAccountRecordSize);
  }
  return true;
}

void ApplyJournal(const Journal& journal) {
  auto file = RecordFile::Open(kAccountFileName, kAccountRecordSize);
  for (const JournalEntry& entry : journal.entries) {
    file.Seek(entry.record);
    file.Write(entry.account);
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
  if (FileExists(kJournalName)) EraseFile(kJournalName);
  if (FileExists(kJournalTempName)) EraseFile(kJournalTempName);
  return false;
}

PendingAccounts::PendingAccounts(RecordFile& file) : file_(file), count_(file.Count()) {}

void PendingAccounts::Read(std::int32_t record, AccountRecord& account) {
  if (auto it = written_.find(record); it != written_.end()) {
    account = it->second;
    return;
  }
  file_.Seek(record);
  file_.Read(account);
}

void PendingAccounts::Write(std::int32_t record, const AccountRecord& account) {
  if (record < 0 || record > count_) ThrowError(kDiskWriteError, kAccountFileName);
  written_[record] = account;
  if (record == count_) ++count_;
}

std::vector<JournalEntry> PendingAccounts::Entries() const {
  std::vector<JournalEntry> entries;
  entries.reserve(written_.size());
  for (const auto& [record, account] : written_) entries.push_back({record, account});
  return entries;
}

}  // namespace common
