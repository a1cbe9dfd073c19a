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
// A run that stops anywhere after the rename leaves a complete journal;
// writing its records again gives the same bytes, so the next writer (whoever
// takes the writer lock next, see common/writer_lock.h) replays it and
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
#include <vector>

#include "common/account.h"

namespace common {

inline constexpr const char* kJournalName = "DEPOSIT.JNL";
inline constexpr const char* kJournalTempName = "DEPOSIT.JN$";
// The THEBANK.EXT that a posting run has claimed; it belongs to the journal
// and goes with it.
inline constexpr const char* kPostingWorkName = "THEBANK.WRK";

struct JournalEntry {
  std::int32_t record = 0;
  AccountRecord account{};
};

// Writes the journal whole and makes it durable. Entries must be in ascending
// record order, appended records following from the file's count.
void CommitJournal(const std::vector<JournalEntry>& entries);

// The entries of a complete journal; false when there is none (missing, or
// without a valid trailer).
bool ReadJournal(std::vector<JournalEntry>& entries);

// Writes the entries into DEPOSIT.DAT at their record numbers and syncs it.
void ApplyJournal(const std::vector<JournalEntry>& entries);

// Removes the work file, then the journal (and a stray temporary journal).
void RetireJournal();

// Replays and retires a complete journal left behind by a run that stopped;
// true when there was one. An incomplete one (a stray "DEPOSIT.JN$") is only
// removed. Call with the writer lock held.
bool FinishPendingJournal();

}  // namespace common
