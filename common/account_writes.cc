/*
 * Adds accounts to the account file and saves edits without undoing what was written to a record
 * since it was read. SaveAccount takes the writer lock, finds the record again, merges the edits
 * into its present contents and writes it back. AppendNewAccount holds the same lock from the
 * duplicate check to the write, so no other holder can add the name in between.
 */
#include "common/account_writes.h"

#include <cstddef>
#include <cstring>

#include "common/file.h"
#include "common/text.h"

namespace common {

namespace {

struct Field {
  std::size_t offset, size;
};
// Every field but the two balances, which move by deltas.
constexpr Field kFields[] = {
    {offsetof(AccountRecord, Name), sizeof(AccountRecord::Name)},
    {offsetof(AccountRecord, DoorValue), 4},
    {offsetof(AccountRecord, LastTimeDeposit), 9},
    {offsetof(AccountRecord, LastTimeWithdraw), 9},
    {offsetof(AccountRecord, LastKByteDeposit), 9},
    {offsetof(AccountRecord, LastKByteWithdraw), 9},
    {offsetof(AccountRecord, DoorValues), sizeof(AccountRecord::DoorValues)},
    {offsetof(AccountRecord, AllowRob), 1},
    {offsetof(AccountRecord, DoorByte), 1},
    {offsetof(AccountRecord, DoorTail), sizeof(AccountRecord::DoorTail)},
};

// Applies the edit's change to the present balance: 100 when read, 130 after editing and 80 now on
// file give 110. Unsigned arithmetic wraps, where signed overflow would be undefined.
std::int32_t Moved(Int32LE original, Int32LE edited, Int32LE current) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(current.Get()) +
                                   (static_cast<std::uint32_t>(edited.Get()) -
                                    static_cast<std::uint32_t>(original.Get())));
}

bool SameBytes(const AccountRecord& a, const AccountRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Where the account read as `original` at `number` stands now; Count when it
// is gone.
std::int32_t FindAgain(RecordFile& file, std::int32_t number, const AccountRecord& original,
                       AccountRecord& current) {
  const std::int32_t count = file.Count();
  const std::string name = original.Name.Get();
  // The old position is accepted on the name alone, since other fields may have changed. The scan
  // below runs only if the name differs or the file no longer reaches this number.
  if (number < count) {
    file.Seek(number);
    file.Read(current);
    if (HasSameStoredName(current, name)) return number;
  }
  std::int32_t by_name = -1;
  AccountRecord by_name_record{};
  file.Seek(0);
  for (std::int32_t n = 0; n < count; ++n) {
    AccountRecord record;
    file.Read(record);
    // An exact copy wins at once, even over an earlier record of the same name, which is kept only
    // as the fallback.
    if (SameBytes(record, original)) {
      current = record;
      return n;
    }
    if (by_name < 0 && HasSameStoredName(record, name)) {
      by_name = n;
      by_name_record = record;
    }
  }
  if (by_name >= 0) {
    current = by_name_record;
    return by_name;
  }
  // With the original taken as current, the merge yields the edited values, and the returned count
  // makes SaveAccount append them.
  current = original;
  return count;
}

}  // namespace

AccountRecord MergeEdits(const AccountRecord& original, const AccountRecord& edited,
                         const AccountRecord& current) {
  // Starting from the current record keeps later changes to fields the edit left alone; a field
  // changed on both sides takes the edited value.
  AccountRecord merged = current;
  auto* to = reinterpret_cast<unsigned char*>(&merged);
  const auto* was = reinterpret_cast<const unsigned char*>(&original);
  const auto* now = reinterpret_cast<const unsigned char*>(&edited);
  for (const Field& f : kFields)
    if (std::memcmp(was + f.offset, now + f.offset, f.size) != 0)
      std::memcpy(to + f.offset, now + f.offset, f.size);
  merged.TimeBalance.Set(Moved(original.TimeBalance, edited.TimeBalance, current.TimeBalance));
  merged.KByteBalance.Set(Moved(original.KByteBalance, edited.KByteBalance, current.KByteBalance));
  return merged;
}

// Returns the new record's number, counted from 0, or -1 for a taken name, leaving `appended`
// untouched. The key must be in upper case for IsDuplicateName.
std::int32_t AppendNewAccount(std::string_view key, const LockWaitNotice& notice,
                              AccountRecord& appended) {
  WriterLock lock(notice);
  auto file = RecordFile::Open(kAccountFileName, kAccountRecordSize);
  const std::int32_t count = file.Count();
  AccountRecord record;
  for (std::int32_t n = 0; n < count; ++n) {
    file.Read(record);
    if (IsDuplicateName(record, key)) {
      file.Close();
      return -1;
    }
  }
  appended = InitNewAccount(ProperText(key));
  file.Seek(count);
  file.Write(appended);
  file.Close();
  return count;
}

void SaveAccount(std::int32_t number, const AccountRecord& original, const AccountRecord& edited,
                 const LockWaitNotice& notice) {
  WriterLock lock(notice);
  auto file = RecordFile::Open(kAccountFileName, kAccountRecordSize);
  AccountRecord current;
  const std::int32_t at = FindAgain(file, number, original, current);
  file.Seek(at);
  file.Write(MergeEdits(original, edited, current));
  file.Close();
}

}  // namespace common
