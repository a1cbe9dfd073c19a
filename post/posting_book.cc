#include "post/posting_book.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/record_file.h"
#include "common/text.h"

namespace post {

PostingBook::PostingBook(common::RecordFile<door::AccountRecord>& accounts, const std::vector<std::string_view>& names)
    : accounts_(accounts) {
  listed_ids_.reserve(names.size());
  keys_.Reserve(names.size());
  for (std::string_view name : names) listed_ids_.push_back(keys_.Insert(name));
  by_key_.resize(static_cast<std::size_t>(keys_.Size()));
  stored_count_ = count_ = accounts_.Count();
  ReadAccounts();
}

void PostingBook::ReadAccounts() {
  constexpr std::size_t kBatch = 64;
  door::AccountRecord batch[kBatch];
  char key[KeyTable::kMaxKey];
  std::uint32_t hashes[kBatch];
  accounts_.Seek(0);
  for (std::int32_t first = 0; first < stored_count_;) {
    auto n = static_cast<std::size_t>(std::min<std::int32_t>(stored_count_ - first, kBatch));
    // The keys of a batch first, then their look-ups, so that the waits for
    // memory overlap.
    for (std::size_t i = 0; i < n; ++i) {
      accounts_.Read(batch[i]);
      const common::CountedString<35>& name = batch[i].Name;
      hashes[i] = KeyTable::Hash(
          std::string_view(reinterpret_cast<const char*>(name.chars), name.Length()));
      if (keys_.MayHold(hashes[i])) keys_.Prefetch(hashes[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Most names are none of the posted ones, and the filter says so
      // before their key is made.
      if (!keys_.MayHold(hashes[i])) continue;
      std::size_t length = batch[i].Name.Length();
      std::memcpy(key, batch[i].Name.chars, length);
      common::ProperTextInPlace(key, length);
      std::int32_t id = keys_.Find(std::string_view(key, length), hashes[i]);
      if (id < 0) continue;
      Account& account = by_key_[static_cast<std::size_t>(id)];
      if (account.record_number >= 0) continue;  // the first record of a name wins
      account.record_number = first + static_cast<std::int32_t>(i);
      account.record = batch[i];
    }
    first += static_cast<std::int32_t>(n);
  }
}

PostingBook::Account PostingBook::SearchFile(std::string_view name) {
  Account account;
  accounts_.Seek(0);
  for (std::int32_t number = 0; number < stored_count_; ++number) {
    accounts_.Read(account.record);
    if (door::MatchesPostingKey(account.record, name)) {
      account.record_number = number;
      return account;
    }
  }
  return account;
}

PostingOutcome PostingBook::Post(std::string_view name, std::int32_t amount) {
  std::int32_t id = keys_.Find(name);
  if (id < 0) {
    // Only names of the list were looked for in the one read; an account
    // made by this run has its name in the table already.
    Account found = SearchFile(name);
    id = keys_.Insert(name);
    by_key_.push_back(found);
  }
  return PostTo(id, name, amount);
}

PostingOutcome PostingBook::PostListed(std::size_t listed, std::int32_t amount) {
  std::int32_t id = listed_ids_.at(listed);
  // The name matters only to a new account, whose key is the name itself.
  return PostTo(id, keys_.Key(id), amount);
}

PostingOutcome PostingBook::PostTo(std::int32_t id, std::string_view name, std::int32_t amount) {
  Account& account = by_key_[static_cast<std::size_t>(id)];
  PostingOutcome outcome;
  if (account.record_number < 0) {
    outcome.created = true;
    account.record_number = count_++;
    account.record = door::InitNewAccount(name);
  }
  account.posted = true;
  auto balance = static_cast<std::uint32_t>(account.record.TimeBalance.Get()) +
                 static_cast<std::uint32_t>(amount);
  account.record.TimeBalance.Set(static_cast<std::int32_t>(balance));
  outcome.record_number = account.record_number;
  outcome.record = account.record;
  return outcome;
}


std::vector<PostingOutcome> PostingBook::Changes() const {
  // Sorted as (record number, key id) pairs, which sit side by side in
  // memory, before any record is copied.
  std::vector<std::pair<std::int32_t, std::size_t>> order;
  order.reserve(by_key_.size());
  for (std::size_t id = 0; id < by_key_.size(); ++id)
    if (by_key_[id].posted) order.emplace_back(by_key_[id].record_number, id);
  std::sort(order.begin(), order.end());
  std::vector<PostingOutcome> changes;
  changes.reserve(order.size());
  for (const auto& [record_number, id] : order)
    changes.push_back({record_number, record_number >= stored_count_, by_key_[id].record});
  return changes;
}

}  // namespace post
