#pragma once

// The accounts of DEPOSIT.DAT that one file of postings names, as its
// postings leave them. The names come first; then one read of the file, in
// order, finds for each name the first record that has it as its posting key
// (ProperText of the stored name) and keeps that record's number and
// TimeBalance; then the postings change those balances, and the changed
// ones become the journal. Its answers are those of a search from record 0 for every
// posting: the first record in file order wins, an account created by one
// posting is found by the later ones, and postings to one account add up.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "door/account.h"
#include "door/deposit_journal.h"
#include "door/name_key_table.h"

namespace common {
template <class Record>
class RecordFile;
}

namespace post {

class PostingBook {
 public:
  // The names worth giving AddNames and Find at once: enough for their
  // look-ups to overlap their waits for memory.
  static constexpr std::size_t kRun = 64;

  // Names that will be posted to, as written: an account is that of a
  // name's ProperText, so a name given again in any case is the same account.
  void AddNames(std::span<const std::string_view> names) { keys_.InsertRun(names.data(), names.size()); }
  std::int32_t NameCount() const { return keys_.Size(); }

  // Reads every record of `accounts` once, from record 0, in runs of
  // records; a name without a record will get a new one, numbered on from
  // the file's count.
  void ReadAccounts(common::RecordFile<door::AccountRecord>& accounts);

  // accounts[i] := the account of names[i], a name given to AddNames (in any
  // case), or -1 for any other name.
  void Find(std::span<const std::string_view> names, std::int32_t* accounts) const;
  // The account's name in proper case, as the console shows it.
  std::string_view Name(std::int32_t account) const { return keys_.Key(account); }
  // Posts `amount` minutes: TimeBalance grows by it, wrapping in 32 bits, and
  // nothing else of an existing record changes. True when this posting made
  // the account (InitNewAccount, at the end of the file).
  bool Post(std::int32_t account, std::int32_t amount);

  // Every record posted to as the last posting left it: the new TimeBalance
  // of each account in the file, in ascending record order, and each new
  // account whole, in the order of creation.
  door::Journal Changes(std::int64_t consumed) const;

 private:
  // Looks up the names of `count` stored records numbered from `first`; the
  // accounts whose first record one is are found there.
  void FindStored(const door::AccountRecord* records, std::int32_t first, std::int32_t count);

  // A posting changes nothing of an account but its TimeBalance, so that is
  // all the book keeps of one; a new account is made whole only for the
  // journal.
  struct Account {
    std::int32_t record_number = -1;  // -1: no record has this name
    std::int32_t balance = 0;         // TimeBalance as the postings left it
    bool posted = false;
  };
  // A new account of that name, made from new_account_ (which Post makes).
  door::AccountRecord NewAccount(std::string_view name) const;

  door::NameKeyTable keys_;
  std::vector<Account> accounts_;  // by key id
  // The accounts found in the file, in record order, and those made, in the
  // order of creation: the changes need no sort.
  std::vector<std::int32_t> found_;
  std::vector<std::int32_t> created_;
  std::int32_t stored_count_ = 0;  // the records that were in the file
  std::int32_t count_ = 0;
  // A new account made once, today's dates and all: the others are copies
  // with their own name.
  std::optional<door::AccountRecord> new_account_;
};

}  // namespace post
