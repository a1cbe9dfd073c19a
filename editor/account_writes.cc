/*
 * Performs the editor's two changes to the account file as read-then-write steps under one lock.
 * Both writers take the writer lock, open the file, wait for the lease and only then count or
 * read, so the position they write to comes from the file they hold. A save passes through
 * FindAgain, which gives a position and the record there now, then MergeEdits, whose result goes
 * back to that position. A position equal to the record count makes the write an append.
 */
#include "editor/account_writes.h"

#include <cstddef>
#include <cstring>

#include "common/record_file.h"
#include "common/text.h"
#include "door/write_lease.h"
#include "editor/account_search.h"

namespace editor {

namespace {

// A byte range within the record; MergeEdits compares and copies it raw, without knowing the
// field's type.
struct Field {
  std::size_t offset, size;
};
// Every field but the two balances, which move by deltas.
constexpr Field kFields[] = {
    {offsetof(door::AccountRecord, Name), sizeof(door::AccountRecord::Name)},
    {offsetof(door::AccountRecord, DoorValue), 4},
    {offsetof(door::AccountRecord, LastTimeDeposit), 9},
    {offsetof(door::AccountRecord, LastTimeWithdraw), 9},
    {offsetof(door::AccountRecord, LastKByteDeposit), 9},
    {offsetof(door::AccountRecord, LastKByteWithdraw), 9},
    {offsetof(door::AccountRecord, DoorValues), sizeof(door::AccountRecord::DoorValues)},
    {offsetof(door::AccountRecord, AllowRob), 1},
    {offsetof(door::AccountRecord, DoorByte), 1},
    {offsetof(door::AccountRecord, DoorTail), sizeof(door::AccountRecord::DoorTail)},
};

// Adds the sysop's change to the current balance: original 100, edited 130 and current 90 give
// 120. The unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined.
std::int32_t Moved(common::Int32LE original, common::Int32LE edited, common::Int32LE current) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(current.Get()) +
                                   (static_cast<std::uint32_t>(edited.Get()) -
                                    static_cast<std::uint32_t>(original.Get())));
}

bool SameBytes(const door::AccountRecord& a, const door::AccountRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Where the account read as `original` at `number` stands now; Count when it
// is gone.
std::int32_t FindAgain(common::RecordFile<door::AccountRecord>& file, std::int32_t number, const door::AccountRecord& original,
                       door::AccountRecord& current) {
  const std::int32_t count = file.Count();
  const std::string name = original.Name.Get();
  if (number < count) {
    file.Seek(number);
    file.Read(current);
    if (door::HasSameStoredName(current, name)) return number;
  }
  // The first record with the same name is only a fallback: the scan goes on past it, because a
  // later record may equal the original byte for byte.
  std::int32_t by_name = -1;
  door::AccountRecord by_name_record{};
  file.Seek(0);
  for (std::int32_t n = 0; n < count; ++n) {
    door::AccountRecord record;
    file.Read(record);
    if (SameBytes(record, original)) {
      current = record;
      return n;
    }
    if (by_name < 0 && door::HasSameStoredName(record, name)) {
      by_name = n;
      by_name_record = record;
    }
  }
  if (by_name >= 0) {
    current = by_name_record;
    return by_name;
  }
  // With current equal to original, the merge yields exactly what the sysop edited, balances
  // included.
  current = original;
  return count;
}

}  // namespace

door::AccountRecord MergeEdits(const door::AccountRecord& original, const door::AccountRecord& edited,
                         const door::AccountRecord& current) {
  door::AccountRecord merged = current;
  auto* to = reinterpret_cast<unsigned char*>(&merged);
  const auto* was = reinterpret_cast<const unsigned char*>(&original);
  const auto* now = reinterpret_cast<const unsigned char*>(&edited);
  // A field left alone keeps its current value; where both the sysop and another writer changed
  // one, the sysop's value wins.
  for (const Field& f : kFields)
    if (std::memcmp(was + f.offset, now + f.offset, f.size) != 0)
      std::memcpy(to + f.offset, now + f.offset, f.size);
  merged.TimeBalance.Set(Moved(original.TimeBalance, edited.TimeBalance, current.TimeBalance));
  merged.KByteBalance.Set(Moved(original.KByteBalance, edited.KByteBalance, current.KByteBalance));
  return merged;
}

std::int32_t AppendNewAccount(std::string_view key, const door::LockWaitNotice& notice,
                              door::AccountRecord& appended) {
  door::WriterLock lock(notice);
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  door::CloseWait wait(door::kAccountFileName, notice);
  const door::WriteLease lease = wait.Take(file);
  // Record numbers start at 0, so the count is also the new record's number: with 12 accounts, 0
  // to 11, the new one is 12.
  const std::int32_t count = file.Count();
  if (AccountReader(file).NextMatch(door::IsDuplicateName, key) != nullptr) {
    file.Close();
    return -1;
  }
  appended = door::InitNewAccount(common::ProperText(key));
  file.Seek(count);
  file.Write(appended);
  file.Close();
  return count;
}

void SaveAccount(std::int32_t number, const door::AccountRecord& original, const door::AccountRecord& edited,
                 const door::LockWaitNotice& notice) {
  door::WriterLock lock(notice);
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  door::CloseWait wait(door::kAccountFileName, notice);
  const door::WriteLease lease = wait.Take(file);
  door::AccountRecord current;
  // The write must use this position, which can differ from `number` once records have moved.
  const std::int32_t at = FindAgain(file, number, original, current);
  file.Seek(at);
  file.Write(MergeEdits(original, edited, current));
  file.Close();
}

}  // namespace editor
