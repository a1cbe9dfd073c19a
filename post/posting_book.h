#pragma once

// The accounts of DEPOSIT.DAT as the postings see them. The book finds each
// posting's account through an index from posting key (ProperText of the
// stored name) to record number, built in one read of the file, and computes
// the record's new contents; it writes nothing. Its answers are those of a
// search from record 0 for every posting: the first record in file order
// wins, an account created by one posting is found by the later ones, and
// postings to one account add up.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/account.h"

namespace common {
class RecordFile;
}

namespace post {

struct PostingOutcome {
  std::int32_t record_number = 0;
  bool created = false;          // appended at the end of the file
  common::AccountRecord record;  // the record's new contents
};

class PostingBook {
 public:
  // Reads every record of `accounts` once, in order.
  explicit PostingBook(common::RecordFile& accounts);

  // Posts `amount` minutes to the account of `name` (already in proper
  // case): TimeBalance grows by it, wrapping in 32 bits; nothing else of an
  // existing record changes. A name with no account gets a new one
  // (InitNewAccount) at the end of the file.
  PostingOutcome Post(const std::string& name, std::int32_t amount);

  std::int32_t Count() const { return count_; }

 private:
  common::AccountRecord Current(std::int32_t record_number);

  common::RecordFile& accounts_;
  std::int32_t count_ = 0;
  std::unordered_map<std::string, std::int32_t> index_;
  // The contents computed for every record posted to so far, so a later
  // posting builds on them whether or not they have been written yet.
  std::unordered_map<std::int32_t, common::AccountRecord> posted_;
};

}  // namespace post
