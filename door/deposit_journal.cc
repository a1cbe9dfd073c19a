#include "door/deposit_journal.h"

#include <algorithm>
#include <cstddef>
#include <functional>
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
#include "door/write_lease.h"

namespace door {

namespace {

constexpr std::size_t kEntrySize = sizeof(JournalEntry);
// The work file's tail is copied in pieces of this size.
constexpr std::int64_t kPiece = 64 * 1024;

constexpr std::size_t kBalanceSize = sizeof(BalanceEntry);
// Where a balance entry's bytes go in its record.
constexpr common::RecordPart kBalancePart = {offsetof(AccountRecord, TimeBalance), sizeof(common::Int32LE)};

// The trailer's layout. The two earlier layouts, whose journals a stopped run
// of an earlier version may have left, have marks of their own and no
// balance entries: in the first, a 32-bit FNV-1a of the entries stands where
// the others keep the record count.
enum class Layout { kFirst, kWholeRecords, kBalances };
constexpr std::string_view kTrailerMark = "DEPOSIT.DAT redo journal, balances";
constexpr std::string_view kWholeRecordsMark = "DEPOSIT.DAT redo journal, appending";
constexpr std::string_view kFirstMark = "DEPOSIT.DAT redo journal, complete";
constexpr std::size_t kCountOffset = 40;
constexpr std::size_t kAppendedFromOffset = 44;
constexpr std::size_t kFirstChecksumOffset = 44;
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

// FNV-1a over the bytes as stored, as the first layout had it.
std::uint32_t EarlierChecksum(std::uint32_t hash, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 16777619u;
  return hash;
}
constexpr std::uint32_t kEarlierChecksumStart = 2166136261u;

// The fields both layouts share; every byte not named here is zero, so a
// change of any byte of a stored trailer shows.
JournalEntry TrailerFields(const Journal& journal, std::string_view mark) {
  JournalEntry trailer;
  std::memset(&trailer, 0, sizeof trailer);
  trailer.record.Set(-1);
  std::uint8_t* bytes = BytesOf(trailer);
  std::memcpy(bytes, mark.data(), mark.size());
  PutInt(bytes + kCountOffset, static_cast<std::uint32_t>(journal.entries.size()));
  PutInt64(bytes + kConsumedOffset, static_cast<std::uint64_t>(journal.consumed));
  return trailer;
}

// The checksums cover the balance entries, the whole records, then the
// trailer with its checksum field still zero. The layout of whole records
// alone has no balance entries, no balance count and its own mark.
JournalEntry Trailer(const Journal& journal, Layout layout = Layout::kBalances) {
  JournalEntry trailer = TrailerFields(journal, layout == Layout::kBalances ? kTrailerMark : kWholeRecordsMark);
  PutInt(BytesOf(trailer) + kAppendedFromOffset, static_cast<std::uint32_t>(journal.appended_from));
  const Journal::HandBack& hand_back = journal.hand_back;
  std::uint8_t* at = BytesOf(trailer) + kHandBackOffset;
  for (std::int64_t field : {hand_back.posting_at, hand_back.work_from, hand_back.bytes}) {
    PutInt64(at, static_cast<std::uint64_t>(field));
    at += 8;
  }
  std::uint64_t checksum = 0;
  if (layout == Layout::kBalances) {
    PutInt(BytesOf(trailer) + kBalanceCountOffset, static_cast<std::uint32_t>(journal.balances.size()));
    checksum = Checksum(journal.balances.data(), journal.balances.size() * kBalanceSize, checksum);
  }
  checksum = Checksum(journal.entries.data(), journal.entries.size() * kEntrySize, checksum);
  PutInt64(BytesOf(trailer) + kChecksumOffset, Checksum(&trailer, sizeof trailer, checksum));
  return trailer;
}

JournalEntry FirstLayoutTrailer(const Journal& journal) {
  JournalEntry trailer = TrailerFields(journal, kFirstMark);
  std::uint32_t checksum = kEarlierChecksumStart;
  for (const JournalEntry& entry : journal.entries) checksum = EarlierChecksum(checksum, &entry, kEntrySize);
  PutInt(BytesOf(trailer) + kFirstChecksumOffset, EarlierChecksum(checksum, &trailer, sizeof trailer));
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
// ascending order within the file and before `appended_from`; the whole
// records in ascending order, those before `appended_from` within the file,
// the rest numbered on from it.
bool FitsTheFile(const Journal& journal, std::int32_t count) {
  std::int64_t previous = -1;
  for (const BalanceEntry& entry : journal.balances) {
    const std::int64_t record = entry.record.Get();
    if (record <= previous || record >= count || record >= journal.appended_from) return false;
    previous = record;
  }
  previous = -1;
  std::int64_t next_appended = journal.appended_from;
  for (const JournalEntry& entry : journal.entries) {
    const std::int64_t record = entry.record.Get();
    if (record <= previous) return false;
    previous = record;
    if (record < journal.appended_from) {
      if (record >= count) return false;
    } else if (record != next_appended++) {
      return false;
    }
  }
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
  auto first = std::partition_point(entries.begin(), entries.end(), [&journal](const JournalEntry& e) {
    return e.record.Get() < journal.appended_from;
  });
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

// What goes in place: `count` records, at(i) giving the i-th record number
// and the bytes of its `part`, in ascending record order.
struct InPlaceWrites {
  std::size_t count = 0;
  std::function<common::MappedRecord(std::size_t)> at;
  common::RecordPart part;
};

// The records in place go through a mapping of the file when they touch at
// least half of its pages: a page fault for each page costs less than a
// write for each record, and the kernel writes back whole large folios of a
// mapping, which then hold changed records almost everywhere anyway. Fewer
// go out one write each (whole records that follow each other in one), so
// the disk writes little more than the pages that change. The mapping is
// made one window at a time, so the pages it holds at once stay few.
void WriteInPlace(common::RecordFile<AccountRecord>& file, const InPlaceWrites& writes) {
  if (writes.count == 0) return;
  constexpr std::int64_t kPage = 4096;
  constexpr std::int64_t kWindow = 8 << 20;
  constexpr std::int64_t kRecord = kAccountRecordSize;
  const common::RecordPart part = common::PartWithin(writes.part, kAccountRecordSize, kAccountFileName);
  auto first_byte = [&](std::size_t i) {
    return std::int64_t{writes.at(i).record} * kRecord + static_cast<std::int64_t>(part.offset);
  };
  std::int64_t touched = 0, last_page = -1;
  for (std::size_t i = 0; i < writes.count; ++i) {
    const std::int64_t from = first_byte(i) / kPage;
    const std::int64_t to = (first_byte(i) + static_cast<std::int64_t>(part.size) - 1) / kPage;
    touched += to - std::max(from - 1, last_page);
    last_page = to;
  }
  const std::int64_t pages = (std::int64_t{file.Count()} * kRecord + kPage - 1) / kPage;
  if (2 * touched >= pages) {
    for (std::size_t begin = 0; begin < writes.count;) {
      std::size_t end = begin;
      const std::int64_t window_end = (first_byte(begin) / kWindow + 1) * kWindow;
      while (end < writes.count && first_byte(end) < window_end) ++end;
      const bool mapped = file.WriteMappedParts(end - begin, writes.part,
                                                [&writes, begin](std::size_t i) { return writes.at(begin + i); });
      // A file that cannot be mapped can be so from the first window on only.
      if (!mapped) {
        if (begin == 0) break;
        common::ThrowError(common::kDiskWriteError, kAccountFileName);
      }
      begin = end;
      if (begin == writes.count) return;
    }
  }
  for (std::size_t i = 0; i < writes.count; ++i) {
    const common::MappedRecord write = writes.at(i);
    if (writes.part.size != 0) {
      file.WritePart(write.record, writes.part, write.bytes);
      continue;
    }
    // A seek writes what is gathered: records that follow each other go
    // without one.
    if (file.Position() != write.record) file.Seek(write.record);
    file.Write(*static_cast<const AccountRecord*>(write.bytes));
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
  auto marked = [fields](std::string_view mark) { return std::memcmp(fields, mark.data(), mark.size()) == 0; };
  Layout layout;
  if (marked(kTrailerMark))
    layout = Layout::kBalances;
  else if (marked(kWholeRecordsMark))
    layout = Layout::kWholeRecords;
  else if (marked(kFirstMark))
    layout = Layout::kFirst;
  else
    return false;
  const std::uint64_t whole_count = GetInt(fields + kCountOffset);
  const std::uint64_t balance_count = layout == Layout::kBalances ? GetInt(fields + kBalanceCountOffset) : 0;
  if (trailer.record.Get() != -1 ||
      static_cast<std::uint64_t>(bytes) != balance_count * kBalanceSize + (whole_count + 1) * kEntrySize)
    return false;
  journal.consumed = static_cast<std::int64_t>(GetInt64(fields + kConsumedOffset));
  if (journal.consumed < 0) return false;
  // Every balance entry is an account of DEPOSIT.DAT, and every whole record
  // is one or a new account, of which there is at most one for every two
  // bytes of the work file (the shortest posting is a letter and a colon):
  // no more entries can be real, and no more are read.
  // Without DEPOSIT.DAT there is nothing the journal could be replayed on.
  if (!common::FileExists(kAccountFileName)) return false;
  auto accounts = common::RecordFile<AccountRecord>::Open(kAccountFileName, common::Access::kReadOnly);
  const std::int32_t account_count = accounts.Count();
  accounts.Close();
  const std::uint64_t new_accounts_at_most = static_cast<std::uint64_t>(std::max<std::int64_t>(work_size, 0) / 2 + 1);
  if (balance_count > static_cast<std::uint64_t>(account_count) ||
      whole_count > static_cast<std::uint64_t>(account_count) + new_accounts_at_most)
    return false;

  journal.balances.resize(balance_count);
  journal.entries.resize(whole_count);
  file.ReadInto(0, journal.balances.data(), balance_count * kBalanceSize);
  file.ReadInto(static_cast<std::int64_t>(balance_count * kBalanceSize), journal.entries.data(),
                whole_count * kEntrySize);
  file.Close();
  auto refuse = [&journal] {
    journal.balances.clear();
    journal.entries.clear();
    return false;
  };
  if (layout == Layout::kFirst) {
    // The first layout numbered its appended accounts on from the record
    // count of the file it read, which is the count still unless some of
    // them were written; those are written again in place.
    journal.appended_from = account_count;
    const JournalEntry expected = FirstLayoutTrailer(journal);
    if (std::memcmp(&trailer, &expected, sizeof trailer) != 0 || !FitsTheFile(journal, account_count))
      return refuse();
    return true;
  }
  journal.appended_from = static_cast<std::int32_t>(GetInt(fields + kAppendedFromOffset));
  Journal::HandBack& hand_back = journal.hand_back;
  hand_back.posting_at = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset));
  hand_back.work_from = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset + 8));
  hand_back.bytes = static_cast<std::int64_t>(GetInt64(fields + kHandBackOffset + 16));
  const JournalEntry expected = Trailer(journal, layout);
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
  const std::vector<JournalEntry>& entries = journal.entries;
  const std::vector<BalanceEntry>& balances = journal.balances;
  auto in_place = static_cast<std::size_t>(
      std::partition_point(entries.begin(), entries.end(),
                           [&journal](const JournalEntry& e) { return e.record.Get() < journal.appended_from; }) -
      entries.begin());
  // Whole records in place come from a journal of an earlier layout only.
  WriteInPlace(file, {in_place,
                      [&entries](std::size_t i) {
                        return common::MappedRecord{entries[i].record.Get(), &entries[i].account};
                      },
                      common::RecordPart{}});
  WriteInPlace(file, {balances.size(),
                      [&balances](std::size_t i) {
                        return common::MappedRecord{balances[i].record.Get(), &balances[i].balance};
                      },
                      kBalancePart});
  for (std::size_t i = in_place; i < entries.size(); ++i) {
    if (file.Position() != entries[i].record.Get()) file.Seek(entries[i].record.Get());
    file.Write(entries[i].account);
  }
  file.Sync();
}

void ApplyJournal(Journal& journal, const LockWaitNotice& notice) {
  // Nothing to write: DEPOSIT.DAT is neither opened nor synced.
  if (WritesNothing(journal)) return;
  auto file = common::RecordFile<AccountRecord>::Open(kAccountFileName);
  CloseWait wait(kAccountFileName, notice);
  const WriteLease lease = wait.Take(file);
  ApplyJournal(journal, file);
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
  auto file = common::RecordFile<AccountRecord>::Open(kAccountFileName);
  CloseWait wait(kAccountFileName, notice);
  const WriteLease lease = wait.Take(file);
  FinishJournal(journal, file, work);
  file.Close();
}

bool FinishPendingJournal(const LockWaitNotice& notice) {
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
