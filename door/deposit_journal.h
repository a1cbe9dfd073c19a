#pragma once

// The redo journal of DEPOSIT.DAT. A posting run does not write an account
// until it knows every record it will write: it first puts the new contents of
// each changed or appended record into "DEPOSIT.JNL", which comes into being
// complete or not at all (it is written as "DEPOSIT.JN$", synced, and renamed
// into place), and only then writes those records into DEPOSIT.DAT in place.
// When it is done it removes its work file (the THEBANK.EXT it claimed) and
// then the journal, in that order, so at every instant either the journal
// exists, or the postings of the work file are not in DEPOSIT.DAT at all.
//
// A program that had THEBANK.EXT open when the run claimed it may still add
// lines to the work file. The journal holds how many bytes of the work file the
// run took; whatever stands behind them when the journal is finished is handed
// back to THEBANK.EXT (and cut from the work file) for the next run.
//
// A run that stops anywhere after the rename leaves a complete journal;
// writing its records again gives the same bytes, so the next writer (whoever
// takes the writer lock next, see door/writer_lock.h) replays it and
// removes both files. A run that stops before leaves no journal (at most a
// stray "DEPOSIT.JN$") and an untouched DEPOSIT.DAT, and the next posting run
// applies the work file afresh.
//
// The journal is a fixed-record file of 155-byte entries: the record number
// (32-bit little-endian) and the 151 bytes of the record, in ascending record
// order, then one trailer entry whose number is -1 and whose bytes hold a mark,
// the entry count and a checksum. A journal without a valid trailer is not
// complete and is never replayed.

#include <cstdint>
#include <utility>
#include <vector>

#include "door/account.h"

namespace common {
template <class Record>
class RecordFile;
}

namespace door {

inline constexpr const char* kJournalName = "DEPOSIT.JNL";
inline constexpr const char* kJournalTempName = "DEPOSIT.JN$";
// The THEBANK.EXT that a posting run has claimed; it belongs to the journal
// and goes with it.
inline constexpr const char* kPostingWorkName = "THEBANK.WRK";
inline constexpr const char* kPostingFileName = "THEBANK.EXT";

struct JournalEntry {
  std::int32_t record = 0;
  AccountRecord account{};
};

struct Journal {
  std::vector<JournalEntry> entries;
  // The bytes of the work file that the run took.
  std::int64_t consumed = 0;
};

// Writes the journal whole and makes it durable. Entries must be in ascending
// record order, appended records following from the file's count.
void CommitJournal(const Journal& journal);

// A complete journal; false when there is none (missing, or without a valid
// trailer).
bool ReadJournal(Journal& journal);

// Writes the entries into DEPOSIT.DAT at their record numbers and syncs it.
void ApplyJournal(const Journal& journal);

// Applies the journal, hands back what the work file gained behind the
// consumed bytes, then removes the work file and then the journal.
void FinishJournal(const Journal& journal);

// Replays and retires a complete journal left behind by a run that stopped;
// true when there was one. An incomplete one (a stray "DEPOSIT.JN$") is only
// removed. Call with the writer lock held.
bool FinishPendingJournal();

// DEPOSIT.DAT as a posting run sees it: the file as read, with the run's own
// writes on top. Nothing reaches the file until the journal is complete.
class PendingAccounts {
 public:
  explicit PendingAccounts(common::RecordFile<AccountRecord>& file);
  std::int32_t Count() const { return count_; }
  void Read(std::int32_t record, AccountRecord& account);
  // At Count, an append.
  void Write(std::int32_t record, const AccountRecord& account);
  // Room for that many written records.
  void Reserve(std::size_t records) { written_.reserve(records); }
  // Every written record, in ascending order.
  const std::vector<JournalEntry>& Entries() const { return written_; }
  // The same, handed over: nothing is written any more.
  std::vector<JournalEntry> TakeEntries() { return std::move(written_); }
  // DEPOSIT.DAT as read, for a reader that keeps its own view of the writes.
  common::RecordFile<AccountRecord>& File() { return file_; }

 private:
  common::RecordFile<AccountRecord>& file_;
  std::int32_t count_;
  std::vector<JournalEntry> written_;  // in ascending record order
};

}  // namespace door
