#pragma once

// The editor's writes to DEPOSIT.DAT, each under the writer lock and each on
// the file as it stands under the lock, never on what the editor read while
// the sysop was typing: meanwhile a posting run may have changed or appended
// records and a rewrite may have moved or removed them.

#include <cstdint>
#include <string_view>

#include "door/account.h"
#include "door/writer_lock.h"

namespace editor {

// Create's append: unless an account's name is a duplicate of `key` (the
// duplicate rule), appends InitNewAccount(ProperText(key)) and gives its
// number and record; -1 for a duplicate, with nothing written.
std::int32_t AppendNewAccount(std::string_view key, const door::LockWaitNotice& notice,
                              door::AccountRecord& appended);

// Edit's save (and the save of a new account's form): `original` is the
// record as the editor read it at `number`, `edited` the sysop's version. The
// account is found again (at `number` if it still holds that stored name,
// else by its bytes or its name; if it is gone, it is appended), and the
// sysop's changes are put on the record as it stands now (MergeEdits).
void SaveAccount(std::int32_t number, const door::AccountRecord& original, const door::AccountRecord& edited,
                 const door::LockWaitNotice& notice);

// The fields the sysop changed (edited differs from original) come from
// edited, the others from current; the balances move by what the sysop
// changed them by, so that minutes posted meanwhile are kept.
door::AccountRecord MergeEdits(const door::AccountRecord& original, const door::AccountRecord& edited,
                         const door::AccountRecord& current);

}  // namespace editor
