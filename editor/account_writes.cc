#include "editor/account_writes.h"

#include <cstddef>
#include <cstring>

#include "common/record_file.h"
#include "common/text.h"
#include "door/deposit_journal.h"
#include "door/leased_file.h"
#include "editor/account_search.h"

namespace editor {

namespace {

// How a field of the sysop's edit is put on the record as it stands now: a
// changed field replaces the current one whole; a balance moves by what the
// sysop changed it by, so that minutes posted meanwhile are kept.
enum class Merge { kWhole, kBalance };
struct Field {
  std::size_t offset, size;
  Merge merge;
};
#define ACCOUNT_FIELD(member, merge) \
  Field { offsetof(door::AccountRecord, member), sizeof(door::AccountRecord::member), merge }
// Every field of the record, in its order.
constexpr Field kFields[] = {
    ACCOUNT_FIELD(Name, Merge::kWhole),
    ACCOUNT_FIELD(DoorValue, Merge::kWhole),
    ACCOUNT_FIELD(TimeBalance, Merge::kBalance),
    ACCOUNT_FIELD(KByteBalance, Merge::kBalance),
    ACCOUNT_FIELD(LastTimeDeposit, Merge::kWhole),
    ACCOUNT_FIELD(LastTimeWithdraw, Merge::kWhole),
    ACCOUNT_FIELD(LastKByteDeposit, Merge::kWhole),
    ACCOUNT_FIELD(LastKByteWithdraw, Merge::kWhole),
    ACCOUNT_FIELD(DoorValues, Merge::kWhole),
    ACCOUNT_FIELD(AllowRob, Merge::kWhole),
    ACCOUNT_FIELD(DoorByte, Merge::kWhole),
    ACCOUNT_FIELD(DoorTail, Merge::kWhole),
};
#undef ACCOUNT_FIELD

// Each byte of the record in exactly one field: a field added to the record
// and not here, or a balance of the wrong width, stops the build.
constexpr bool CoversTheRecord() {
  std::size_t at = 0;
  for (const Field& field : kFields) {
    if (field.offset != at) return false;
    if (field.merge == Merge::kBalance && field.size != sizeof(common::Int32LE)) return false;
    at += field.size;
  }
  return at == sizeof(door::AccountRecord);
}
static_assert(CoversTheRecord());

common::Int32LE BalanceAt(const unsigned char* record, std::size_t offset) {
  common::Int32LE balance;
  std::memcpy(&balance, record + offset, sizeof balance);
  return balance;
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
  const auto* stands = reinterpret_cast<const unsigned char*>(&current);
  for (const Field& f : kFields) {
    if (f.merge == Merge::kWhole) {
      if (std::memcmp(was + f.offset, now + f.offset, f.size) != 0)
        std::memcpy(to + f.offset, now + f.offset, f.size);
      continue;
    }
    // Wrapping in 32 bits, as a posting's change does.
    const std::uint32_t moved = static_cast<std::uint32_t>(BalanceAt(stands, f.offset).Get()) +
                                (static_cast<std::uint32_t>(BalanceAt(now, f.offset).Get()) -
                                 static_cast<std::uint32_t>(BalanceAt(was, f.offset).Get()));
    common::Int32LE balance;
    balance.Set(static_cast<std::int32_t>(moved));
    std::memcpy(to + f.offset, &balance, sizeof balance);
  }
  return merged;
}

std::int32_t AppendNewAccount(std::string_view key, const door::LockWaitNotice& notice,
                              door::AccountRecord& appended) {
  door::WriterLock lock(notice);
  door::FinishPendingJournal(lock, notice);
  door::CloseWait wait(door::kAccountFileName, notice);
  door::LeasedFile<door::AccountRecord> leased(door::kAccountFileName, door::Hold::kInPlace, wait);
  common::RecordFile<door::AccountRecord>& file = leased.File();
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
  door::FinishPendingJournal(lock, notice);
  door::CloseWait wait(door::kAccountFileName, notice);
  door::LeasedFile<door::AccountRecord> leased(door::kAccountFileName, door::Hold::kInPlace, wait);
  common::RecordFile<door::AccountRecord>& file = leased.File();
  door::AccountRecord current;
  const std::int32_t at = FindAgain(file, number, original, current);
  file.Seek(at);
  file.Write(MergeEdits(original, edited, current));
  file.Close();
}

}  // namespace editor
