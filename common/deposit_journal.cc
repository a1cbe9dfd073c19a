#include "common/deposit_journal.h"

#include <cstring>
#include <string_view>

#include "common/file.h"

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

JournalRecord Trailer(const std::vector<JournalRecord>& records) {
  JournalRecord trailer{};
  trailer.record.Set(-1);
  std::memcpy(trailer.bytes, kTrailerMark.data(), kTrailerMark.size());
  PutInt(trailer.bytes + kCountOffset, static_cast<std::uint32_t>(records.size()));
  PutInt(trailer.bytes + kChecksumOffset, Checksum(records));
  return trailer;
}

}  // namespace

void CommitJournal(const std::vector<JournalEntry>& entries) {
  std::vector<JournalRecord> records(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    records[i].record.Set(entries[i].record);
    std::memcpy(records[i].bytes, &entries[i].account, kAccountRecordSize);
  }
  auto journal = ReplacementFile::Create(kJournalTempName, kJournalName, sizeof(JournalRecord));
  for (const JournalRecord& r : records) journal.Write(r);
  journal.Write(Trailer(records));
  journal.Commit();
}

bool ReadJournal(std::vector<JournalEntry>& entries) {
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
  const JournalRecord expected = Trailer(records);
  if (std::memcmp(&trailer, &expected, sizeof trailer) != 0) return false;
  entries.resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    entries[i].record = records[i].record.Get();
    std::memcpy(&entries[i].account, records[i].bytes, kAccountRecordSize);
  }
  return true;
}

void ApplyJournal(const std::vector<JournalEntry>& entries) {
  auto file = RecordFile::Open(kAccountFileName, kAccountRecordSize);
  for (const JournalEntry& entry : entries) {
    file.Seek(entry.record);
    file.Write(entry.account);
  }
  file.Sync();
  file.Close();
}

void RetireJournal() {
  if (FileExists(kPostingWorkName)) EraseFile(kPostingWorkName);
  if (FileExists(kJournalName)) EraseFile(kJournalName);
  if (FileExists(kJournalTempName)) EraseFile(kJournalTempName);
}

bool FinishPendingJournal() {
  std::vector<JournalEntry> entries;
  if (ReadJournal(entries)) {
    ApplyJournal(entries);
    RetireJournal();
    return true;
  }
  // A journal that never became complete was written by a run that changed
  // nothing in DEPOSIT.DAT; its work file is still waiting for a posting run.
  if (FileExists(kJournalName)) EraseFile(kJournalName);
  if (FileExists(kJournalTempName)) EraseFile(kJournalTempName);
  return false;
}

}  // namespace common
