#pragma once

// The accounts of DEPOSIT.DAT as the postings see them. The book is made for
// the names of a known list of postings: one read of the file, in order,
// finds for each name the first record that has it as its posting key
// (ProperText of the stored name) and keeps a copy of that record only. It
// then computes each posting's new record contents and writes nothing. Its
// answers are those of a search from record 0 for every posting: the first
// record in file order wins, an account created by one posting is found by
// the later ones, and postings to one account add up.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/account.h"
#include "post/key_table.h"

namespace common {
template <class Record>
class RecordFile;
}

namespace post {

struct PostingOutcome {
  std::int32_t record_number = 0;
  bool created = false;          // appended at the end of the file
  door::AccountRecord record;  // the record's new contents
};

class PostingBook {
 public:
  // Reads every record of `accounts` once, in order; `names` are the names
  // that will be posted to, in proper case.
  PostingBook(common::RecordFile<door::AccountRecord>& accounts, const std::vector<std::string_view>& names);

  // Posts `amount` minutes to the account of `name` (in proper case):
  // TimeBalance grows by it, wrapping in 32 bits; nothing else of an
  // existing record changes. A name with no account gets a new one
  // (InitNewAccount) at the end of the file. A name that was not given to
  // the constructor is searched for in the file from record 0.
  PostingOutcome Post(std::string_view name, std::int32_t amount);
  // Post(names[listed], amount) for the names given to the constructor,
  // without looking the name up again.
  PostingOutcome PostListed(std::size_t listed, std::int32_t amount);

  std::int32_t Count() const { return count_; }

  // Every record posted to, with its contents after the last posting, in
  // ascending record order (the new ones last, in the order of creation).
  std::vector<PostingOutcome> Changes() const;

 private:
  struct Account {
    std::int32_t record_number = -1;  // -1: no record has this name
    door::AccountRecord record;     // its contents as the postings left them
    bool posted = false;
  };
  void ReadAccounts();
  Account SearchFile(std::string_view name);
  PostingOutcome PostTo(std::int32_t id, std::string_view name, std::int32_t amount);

  common::RecordFile<door::AccountRecord>& accounts_;
  std::int32_t stored_count_ = 0;  // the records that were in the file
  std::int32_t count_ = 0;
  KeyTable keys_;
  std::vector<Account> by_key_;  // by key id
  std::vector<std::int32_t> listed_ids_;  // the key id of each listed name
};

}  // namespace post
