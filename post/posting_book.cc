/*
 * Keeps one small entry per posted name, indexed by the id the key table gives it. The calls must
 * come in order: all names entered, then ReadAccounts to size the entries and fill them from the
 * file, then Find and Post, then Changes. Two id lists, one of accounts found and one of accounts
 * made, carry the order in which Changes writes its journal.
 */
#include "post/posting_book.h"

#include <algorithm>
#include <optional>

#include "common/record_file.h"

namespace post {

namespace {

// About 1 MB of records a read: the run of names looked up stays in the
// cache.
constexpr std::int32_t kPiece = 6'944;

}  // namespace

void PostingBook::ReadAccounts(common::RecordFile<door::AccountRecord>& file) {
  // One entry per name entered so far; a name entered later has an id beyond the end of this
  // vector.
  accounts_.assign(static_cast<std::size_t>(keys_.Size()), Account{});
  stored_count_ = count_ = file.Count();
  found_.clear();
  if (keys_.Size() == 0 || stored_count_ == 0) return;
  found_.reserve(static_cast<std::size_t>(keys_.Size()));
  std::vector<door::AccountRecord> buffer(static_cast<std::size_t>(std::min(stored_count_, kPiece)));
  file.Seek(0);
  for (std::int32_t first = 0; first < stored_count_;) {
    // The last run may be short: 10,000 records are read as 6,944 and then 3,056.
    const std::int32_t read = std::min(stored_count_ - first, kPiece);
    file.ReadRun(buffer.data(), static_cast<std::size_t>(read));
    FindStored(buffer.data(), first, read);
    first += read;
  }
}

void PostingBook::FindStored(const door::AccountRecord* records, std::int32_t first, std::int32_t count) {
  const auto read = static_cast<std::size_t>(count);
  std::vector<std::string_view> names(read);
  std::vector<std::int32_t> ids(read);
  for (std::size_t i = 0; i < read; ++i) names[i] = records[i].Name.View();
  // The table compares a stored name with the posted names as its
  // ProperText, without making it.
  keys_.FindRun(names.data(), read, ids.data());
  for (std::size_t i = 0; i < read; ++i) {
    if (ids[i] < 0) continue;
    Account& account = accounts_[static_cast<std::size_t>(ids[i])];
    // The first record of a name wins.
    if (account.record_number >= 0) continue;
    account.record_number = first + static_cast<std::int32_t>(i);
    account.balance = records[i].TimeBalance.Get();
    // Records arrive in ascending order and each id is added once, so found_ is sorted by record
    // number without duplicates.
    found_.push_back(ids[i]);
  }
}

void PostingBook::Find(std::span<const std::string_view> names, std::int32_t* accounts) const {
  keys_.FindRun(names.data(), names.size(), accounts);
  // The table holds no name that the book has no account for, but a name
  // entered after ReadAccounts would have none.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (static_cast<std::size_t>(accounts[i]) >= accounts_.size()) accounts[i] = -1;
}

door::AccountRecord PostingBook::NewAccount(std::string_view name) const {
  door::AccountRecord record = new_account_.value();
  record.Name.Set(name);  // cut to the field's room
  return record;
}

bool PostingBook::Post(std::int32_t id, std::int32_t amount) {
  // at() throws for -1 or an id without an entry, before anything is changed.
  Account& account = accounts_.at(static_cast<std::size_t>(id));
  const bool created = account.record_number < 0;
  if (created) {
    if (!new_account_) new_account_ = door::InitNewAccount({});
    // With 100 records in the file, the first account made gets number 100 and the next 101. Later
    // postings to it see a number of 0 or more and do not create it again.
    account.record_number = count_++;
    account.balance = new_account_->TimeBalance.Get();
    created_.push_back(id);
  }
  // Set even when the amount is 0, so such an account still gets a journal entry.
  account.posted = true;
  // Added as unsigned, since signed overflow is undefined: 2,147,483,647 plus 1 becomes
  // -2,147,483,648.
  account.balance = static_cast<std::int32_t>(static_cast<std::uint32_t>(account.balance) +
                                              static_cast<std::uint32_t>(amount));
  return created;
}

door::Journal PostingBook::Changes(std::int64_t consumed) const {
  door::Journal journal;
  journal.appended_from = stored_count_;
  journal.consumed = consumed;
  std::size_t posted = 0;
  for (std::int32_t id : found_) posted += accounts_[static_cast<std::size_t>(id)].posted;
  journal.balances.reserve(posted);
  for (std::int32_t id : found_) {
    const Account& account = accounts_[static_cast<std::size_t>(id)];
    if (!account.posted) continue;
    door::BalanceEntry& entry = journal.balances.emplace_back();
    entry.record.Set(account.record_number);
    entry.balance.Set(account.balance);
  }
  journal.entries.reserve(created_.size());
  for (std::int32_t id : created_) {
    const Account& account = accounts_[static_cast<std::size_t>(id)];
    door::JournalEntry& entry = journal.entries.emplace_back();
    entry.record.Set(account.record_number);
    // An id gets into created_ only after Post has made new_account_, which NewAccount needs. The
    // copy carries the opening balance, so the posted one is set after it.
    entry.account = NewAccount(keys_.Key(id));
    entry.account.TimeBalance.Set(account.balance);
  }
  return journal;
}

}  // namespace post
