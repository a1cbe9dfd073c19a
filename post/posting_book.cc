#include "post/posting_book.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "common/mapped_read.h"
#include "common/record_file.h"

namespace post {

void PostingBook::ReadAccounts(common::RecordFile<door::AccountRecord>& file) {
  accounts_.assign(static_cast<std::size_t>(keys_.Size()), Account{});
  stored_count_ = count_ = file.Count();
  if (keys_.Size() == 0) return;
  found_.reserve(static_cast<std::size_t>(keys_.Size()));
  // The file is read through a mapping, a window at a time, and its names
  // are looked up where they lie; a record is copied only when it is the
  // first of a posted name. Where it cannot be mapped it is read in large
  // runs straight into one buffer.
  constexpr std::size_t kRun = door::NameKeyTable::kRun;
  // About 4 MB: the mapped pages count in the run's resident memory.
  constexpr std::int32_t kWindow = 27'000;
  std::vector<door::AccountRecord> buffer;
  for (std::int32_t first = 0; first < stored_count_;) {
    const std::int32_t read = std::min(stored_count_ - first, kWindow);
    std::optional<common::ReadMapping> window;
    window.emplace(file.Descriptor(), static_cast<std::int64_t>(first) * sizeof(door::AccountRecord),
                   static_cast<std::size_t>(read) * sizeof(door::AccountRecord));
    const door::AccountRecord* records = nullptr;
    if (window->Mapped()) {
      records = reinterpret_cast<const door::AccountRecord*>(window->Data());
    } else {
      window.reset();
      buffer.resize(16 * kRun);
      const std::int32_t run = std::min<std::int32_t>(read, static_cast<std::int32_t>(buffer.size()));
      file.Seek(first);
      file.ReadRun(buffer.data(), static_cast<std::size_t>(run));
      FindStored(buffer.data(), first, run);
      first += run;
      continue;
    }
    common::ReadGuarded(*window, file.Name(), [&] { FindStored(records, first, read); });
    first += read;
  }
}

void PostingBook::FindStored(const door::AccountRecord* records, std::int32_t first, std::int32_t count) {
  constexpr std::size_t kRun = door::NameKeyTable::kRun;
  std::string_view names[kRun];
  std::int32_t ids[kRun];
  const auto read = static_cast<std::size_t>(count);
  for (std::size_t run = 0; run < read; run += kRun) {
    const std::size_t n = std::min(kRun, read - run);
    for (std::size_t i = 0; i < n; ++i) {
      const common::CountedString<35>& name = records[run + i].Name;
      names[i] = std::string_view(reinterpret_cast<const char*>(name.chars), name.Length());
    }
    // The table compares a stored name with the posted names as its
    // ProperText, without making it.
    keys_.FindRun(names, n, ids);
    for (std::size_t i = 0; i < n; ++i) {
      if (ids[i] < 0) continue;
      Account& account = accounts_[static_cast<std::size_t>(ids[i])];
      if (account.record_number >= 0) continue;  // the first record of a name wins
      account.record_number = first + static_cast<std::int32_t>(run + i);
      std::memcpy(static_cast<void*>(&account.record), &records[run + i], sizeof account.record);
      found_.push_back(ids[i]);  // reserved: no allocation under the mapping
    }
  }
}

void PostingBook::Find(std::span<const std::string_view> names, std::int32_t* accounts) const {
  keys_.FindRun(names.data(), names.size(), accounts);
  // The table holds no name that the book has no account for, but a name
  // entered after ReadAccounts would have none.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (static_cast<std::size_t>(accounts[i]) >= accounts_.size()) accounts[i] = -1;
}

door::AccountRecord PostingBook::NewAccount(std::string_view name) {
  if (!new_account_) new_account_ = door::InitNewAccount({});
  door::AccountRecord record = *new_account_;
  record.Name.Set(name.substr(0, 35));
  return record;
}

bool PostingBook::Post(std::int32_t id, std::int32_t amount) {
  Account& account = accounts_.at(static_cast<std::size_t>(id));
  const bool created = account.record_number < 0;
  if (created) {
    account.record_number = count_++;
    account.record = NewAccount(keys_.Key(id));
    created_.push_back(id);
  }
  account.posted = true;
  auto balance = static_cast<std::uint32_t>(account.record.TimeBalance.Get()) +
                 static_cast<std::uint32_t>(amount);
  account.record.TimeBalance.Set(static_cast<std::int32_t>(balance));
  return created;
}

door::Journal PostingBook::Changes(std::int64_t consumed) const {
  door::Journal journal;
  journal.appended_from = stored_count_;
  journal.consumed = consumed;
  std::size_t posted = created_.size();
  for (std::int32_t id : found_) posted += accounts_[static_cast<std::size_t>(id)].posted;
  journal.entries.reserve(posted);
  auto add = [&journal](const Account& account) {
    door::JournalEntry& entry = journal.entries.emplace_back();
    entry.record.Set(account.record_number);
    entry.account = account.record;
  };
  // The found accounts lie scattered in the book (by name): the next ones
  // are fetched while one is copied.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < found_.size(); ++i) {
    if (i + kAhead < found_.size()) __builtin_prefetch(&accounts_[static_cast<std::size_t>(found_[i + kAhead])]);
    const Account& account = accounts_[static_cast<std::size_t>(found_[i])];
    if (account.posted) add(account);
  }
  for (std::int32_t id : created_) add(accounts_[static_cast<std::size_t>(id)]);
  return journal;
}

}  // namespace post
