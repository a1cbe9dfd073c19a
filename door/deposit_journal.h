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
// New accounts go at the end of DEPOSIT.DAT as it stands when they are
// written, which the door may have moved since the run read the file: the
// journal records where they go, and is made again with their new place
// before they are written anywhere else.
//
// A posting changes nothing of an account already in the file but its
// TimeBalance, so that is all the journal keeps of one: 8-byte balance
// entries, the record number and the new TimeBalance (both 32-bit
// little-endian), in ascending record order, and writing one puts those four
// bytes in place and leaves the rest of the record as the file has it. Then
// come the new accounts as 155-byte entries, the record number and the 151
// bytes of the record, numbered on in order; then one 155-byte trailer entry
// whose number is -1 and whose bytes hold a mark, both entry counts, the
// record count of DEPOSIT.DAT from which the entries are appended accounts,
// the bytes of the work file taken, the last hand-back, and a checksum of
// the whole. A journal without a valid trailer, or whose entries do not fit
// DEPOSIT.DAT, is not complete and is never replayed; it is read only once
// its trailer and size say it may be complete, so junk costs nothing.

#include <cstdint>
#include <vector>

#include "common/file_descriptor.h"
#include "door/account.h"
#include "door/writer_lock.h"

namespace common {
template <class Record>
class RecordFile;
class ByteFile;
}  // namespace common

namespace door {

inline constexpr const char* kJournalName = "DEPOSIT.JNL";
inline constexpr const char* kJournalTempName = "DEPOSIT.JN$";
// The THEBANK.EXT that a posting run has claimed; it belongs to the journal
// and goes with it.
inline constexpr const char* kPostingWorkName = "THEBANK.WRK";
inline constexpr const char* kPostingFileName = "THEBANK.EXT";

// A whole record as stored.
struct JournalEntry {
  common::Int32LE record;
  AccountRecord account;
};
static_assert(sizeof(JournalEntry) == 155 && alignof(JournalEntry) == 1);

// The new TimeBalance of an account in place, as stored.
struct BalanceEntry {
  common::Int32LE record;
  common::Int32LE balance;
};
static_assert(sizeof(BalanceEntry) == 8 && alignof(BalanceEntry) == 1);

struct Journal {
  // In ascending record order, all before `appended_from`.
  std::vector<BalanceEntry> balances;
  // The new accounts, numbered on from `appended_from`.
  std::vector<JournalEntry> entries;
  // DEPOSIT.DAT's record count when the entries were numbered.
  std::int32_t appended_from = 0;
  // The bytes of the work file that the run took.
  std::int64_t consumed = 0;
  // The last hand-back, recorded before it is written: `bytes` bytes of the
  // work file from `work_from` go to THEBANK.EXT at `posting_at` (its size
  // then). A replay that finds them there does not write them again.
  struct HandBack {
    std::int64_t posting_at = 0;
    std::int64_t work_from = 0;
    std::int64_t bytes = 0;  // 0: none
  } hand_back;
  // The journal file as read or last written; its name is only removed
  // while it still holds this file.
  common::FileIdentity file;
};

// True when the journal would write nothing into DEPOSIT.DAT.
inline bool WritesNothing(const Journal& journal) { return journal.balances.empty() && journal.entries.empty(); }

// Writes the journal whole and makes it durable. It holds accounts, so it
// takes the rights of DEPOSIT.DAT as open on `accounts_fd`; with none (-1)
// it is private to the running user.
void CommitJournal(Journal& journal, int accounts_fd = -1);

// A complete journal; false when there is none (missing, or failing any
// check). `work_size` is the size of the work file (0 when there is none):
// a journal cannot hold more new accounts than it has postings.
bool ReadJournal(Journal& journal, std::int64_t work_size);

// Gives the appended accounts the end of DEPOSIT.DAT as it stands (keeping
// those already written there), committing the journal again when that moves
// them; then writes every entry into DEPOSIT.DAT and syncs it. The first
// writes through the caller's DEPOSIT.DAT, which it holds leased
// (door/leased_file.h); the second opens and leases it itself, `notice`
// showing the wait for a door that has it open.
void ApplyJournal(Journal& journal, common::RecordFile<AccountRecord>& file);
void ApplyJournal(Journal& journal, const LockWaitNotice& notice = PrintLockWaitMessage);

// Applies the journal, hands back what the work file gained behind the
// consumed bytes, then removes the work file and then the journal; the same
// two ways. `work` is the work file as opened once (read and write) by the
// run that claimed it or by the replay, or none: every step on it goes
// through that descriptor, and its name is removed only while it still
// holds that file.
void FinishJournal(Journal& journal, common::RecordFile<AccountRecord>& accounts, common::ByteFile* work);
void FinishJournal(Journal& journal, common::ByteFile* work, const LockWaitNotice& notice = PrintLockWaitMessage);

// Replays and retires a complete journal left behind by a run that stopped;
// true when there was one. An incomplete one (a stray "DEPOSIT.JN$") is only
// removed. Every writer calls it as soon as it holds the writer lock.
bool FinishPendingJournal(const WriterLock& lock, const LockWaitNotice& notice = PrintLockWaitMessage);

}  // namespace door
