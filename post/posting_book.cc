#include "post/posting_book.h"

#include "common/file.h"
#include "common/text.h"

namespace post {

PostingBook::PostingBook(common::RecordFile& accounts) : accounts_(accounts) {
  count_ = accounts_.Count();
  index_.reserve(static_cast<std::size_t>(count_) + 1024);
  accounts_.Seek(0);
  common::AccountRecord record;
  for (std::int32_t number = 0; number < count_; ++number) {
    accounts_.Read(record);
    // emplace keeps the first record of a name.
    index_.emplace(common::ProperText(record.Name.Get()), number);
  }
}

common::AccountRecord PostingBook::Current(std::int32_t record_number) {
  if (auto it = posted_.find(record_number); it != posted_.end()) return it->second;
  common::AccountRecord record;
  accounts_.Seek(record_number);
  accounts_.Read(record);
  return record;
}

PostingOutcome PostingBook::Post(const std::string& name, std::int32_t amount) {
  PostingOutcome outcome;
  if (auto it = index_.find(name); it != index_.end()) {
    outcome.record_number = it->second;
    outcome.record = Current(it->second);
  } else {
    outcome.created = true;
    outcome.record_number = count_++;
    outcome.record = common::InitNewAccount(name);
    // ProperText is idempotent, so the new record's key is the name itself.
    index_.emplace(name, outcome.record_number);
  }
  auto balance = static_cast<std::uint32_t>(outcome.record.TimeBalance.Get()) +
                 static_cast<std::uint32_t>(amount);
  outcome.record.TimeBalance.Set(static_cast<std::int32_t>(balance));
  posted_[outcome.record_number] = outcome.record;
  return outcome;
}

}  // namespace post
