#include "post/posting_book.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <cstring>
#include <optional>
#include <utility>

#include "common/record_file.h"

namespace post {

namespace {

// About 1 MB of records a read: the run of names looked up stays in the
// cache, and a thread's buffer is small.
constexpr std::int32_t kPiece = 6'944;
// Fewer records than this per thread are not worth a thread of their own.
constexpr std::int32_t kSliceAtLeast = 100'000;
// The look-ups wait on memory; past a few threads they only wait on each
// other.
constexpr unsigned kMostThreads = 4;

// An account's claim is held for the few instructions that test and set it.
class ClaimGuard {
 public:
  explicit ClaimGuard(std::atomic_flag& flag) : flag_(flag) {
    while (flag_.test_and_set(std::memory_order_acquire)) flag_.wait(true, std::memory_order_relaxed);
  }
  ~ClaimGuard() {
    flag_.clear(std::memory_order_release);
    flag_.notify_one();
  }
  ClaimGuard(const ClaimGuard&) = delete;
  ClaimGuard& operator=(const ClaimGuard&) = delete;

 private:
  std::atomic_flag& flag_;
};

}  // namespace

unsigned PostingBook::ReadThreads(std::int32_t records) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const auto wanted = static_cast<unsigned>(std::max<std::int32_t>(1, records / kSliceAtLeast));
  return std::min({cores, kMostThreads, wanted});
}

void PostingBook::ReadAccounts(const common::RecordFile<door::AccountRecord>& file, unsigned threads) {
  accounts_.assign(static_cast<std::size_t>(keys_.Size()), Account{});
  stored_count_ = count_ = file.Count();
  if (keys_.Size() == 0 || stored_count_ == 0) return;
  // The file is cut into one slice per thread, in order; each thread reads
  // its slice a piece at a time into a buffer of its own and looks the names
  // up there. Of a record only the number and balance are kept, when it is
  // the first of a posted name that its thread has seen; when a thread of an
  // earlier slice finds the same name it takes the account over, so that the
  // first record in the file wins whatever the threads' speeds.
  threads = std::clamp(threads, 1u, kMostThreads);
  claims_ = std::vector<std::atomic_flag>(accounts_.size());
  std::vector<std::vector<std::int32_t>> claimed(threads);  // ids, by slice
  std::vector<std::exception_ptr> failed(threads);
  auto slice_first = [&](unsigned slice) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(stored_count_) * slice / threads);
  };
  auto read_slice = [&](unsigned slice) {
    try {
      std::vector<door::AccountRecord> buffer(static_cast<std::size_t>(kPiece));
      claimed[slice].reserve(static_cast<std::size_t>(keys_.Size()) / threads);
      for (std::int32_t first = slice_first(slice), end = slice_first(slice + 1); first < end;) {
        const std::int32_t read = std::min(end - first, kPiece);
        file.ReadRunAt(buffer.data(), static_cast<std::size_t>(read), first);
        FindStored(buffer.data(), first, read, claimed[slice]);
        first += read;
      }
    } catch (...) {
      failed[slice] = std::current_exception();
    }
  };
  {
    // A thread that cannot be made leaves its slice to this one.
    std::vector<std::jthread> helpers;
    std::vector<unsigned> here = {0};
    for (unsigned slice = 1; slice < threads; ++slice) {
      try {
        helpers.emplace_back(read_slice, slice);
      } catch (const std::system_error&) {
        here.push_back(slice);
      }
    }
    for (unsigned slice : here) read_slice(slice);
  }
  for (const std::exception_ptr& failure : failed)
    if (failure) std::rethrow_exception(failure);
  claims_.clear();
  // An account claimed in a slice and taken over by an earlier one is that
  // slice's: each stays in the list of the slice that holds its record, which
  // keeps the list in record order.
  found_.clear();
  found_.reserve(static_cast<std::size_t>(keys_.Size()));
  for (unsigned slice = 0; slice < threads; ++slice) {
    const std::int32_t first = slice_first(slice), end = slice_first(slice + 1);
    for (std::int32_t id : claimed[slice]) {
      const std::int32_t record = accounts_[static_cast<std::size_t>(id)].record_number;
      if (record >= first && record < end) found_.push_back(id);
    }
  }
}

void PostingBook::FindStored(const door::AccountRecord* records, std::int32_t first, std::int32_t count,
                             std::vector<std::int32_t>& claimed) {
  const auto read = static_cast<std::size_t>(count);
  std::vector<std::string_view> names(read);
  std::vector<std::int32_t> ids(read);
  for (std::size_t i = 0; i < read; ++i) names[i] = records[i].Name.View();
  // The table compares a stored name with the posted names as its
  // ProperText, without making it.
  keys_.FindRun(names.data(), read, ids.data());
  for (std::size_t i = 0; i < read; ++i) {
    if (ids[i] < 0) continue;
    const auto id = static_cast<std::size_t>(ids[i]);
    const std::int32_t number = first + static_cast<std::int32_t>(i);
    Account& account = accounts_[id];
    ClaimGuard guard(claims_[id]);
    // The first record of a name wins.
    if (account.record_number >= 0 && account.record_number < number) continue;
    account.record_number = number;
    account.balance = records[i].TimeBalance.Get();
    claimed.push_back(ids[i]);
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
  Account& account = accounts_.at(static_cast<std::size_t>(id));
  const bool created = account.record_number < 0;
  if (created) {
    if (!new_account_) new_account_ = door::InitNewAccount({});
    account.record_number = count_++;
    account.balance = new_account_->TimeBalance.Get();
    created_.push_back(id);
  }
  account.posted = true;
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
    entry.account = NewAccount(keys_.Key(id));
    entry.account.TimeBalance.Set(account.balance);
  }
  return journal;
}

}  // namespace post
