#pragma once

// DEPOSIT.DAT read in order by a screen that stops to ask the sysop between
// records. The file is open only while records are read: a screen releases
// it before every wait for a key, so a sysop sitting at a question or a page
// never keeps a descriptor of the door's file (the door, tillpost and the
// nightly run would wait for it), and the next record is read from the file
// as it stands then. Between waits the records are read through a read-only
// mapping of the file, a window of some megabytes at a time, and tested where
// they lie, so a walk over millions of accounts makes no copy and no
// allocation per record; only a match is copied out. The file cut under the
// mapping is error 100 on it, never a crash. Where the file cannot be mapped
// the records are read a few hundred at a time into one buffer instead.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/mapped_read.h"
#include "common/record_file.h"
#include "door/account.h"

namespace console {
class Console;
}

namespace editor {

class AccountReader {
 public:
  // Opens the file to take its record count, and closes it again; a file
  // that cannot be opened is a run-time error here.
  AccountReader();

  // The next record in file order, opening the file again where it was
  // released; null (with the file closed) past the count taken at the
  // start, or past the end of a file that has become shorter meanwhile.
  // The record stays valid until the next call of Next or Release.
  const door::AccountRecord* Next();
  // A test of a record against a key that allocates, throws and keeps
  // nothing (the search, list and duplicate rules).
  using Match = bool (*)(const door::AccountRecord&, std::string_view);
  // The next record, in file order, for which matches(record, key) holds;
  // null as for Next. The record stays valid until the next call of Next,
  // NextMatch or Release.
  const door::AccountRecord* NextMatch(Match matches, std::string_view key);
  // The number of the record Next or NextMatch gave last.
  std::int32_t Number() const { return next_ - 1; }
  // Closes the file and drops what was read ahead; call it before waiting
  // for a key.
  void Release();

 private:
  // Opens the file where it was released; false, with it closed, past the end.
  bool Open();
  // Maps the window that holds next_; false where the file cannot be mapped.
  bool MapWindow();

  std::optional<common::RecordFile<door::AccountRecord>> file_;
  std::optional<common::ReadMapping> window_;
  std::int32_t window_first_ = 0;  // the record at window_'s start
  std::int32_t window_end_ = 0;    // and the one past its end
  door::AccountRecord match_{};
  std::int32_t count_ = 0;
  std::int32_t next_ = 0;  // the record number Next gives next
  std::vector<door::AccountRecord> run_;  // records next_ - taken_ on
  std::size_t taken_ = 0;                 // of run_, handed out
};

// How the offer of the matching accounts ended.
enum class Offer { kAccepted, kQuit, kNoneAccepted };

// Edit's and Delete's search: offers each account whose name holds `key`
// (the search-key rule), in file order, with "Match found: " and `question`,
// until the sysop answers Y or Q. On kAccepted `record` is the accepted
// account and `number` its record number.
Offer OfferMatches(console::Console& con, std::string_view key, std::string_view question,
                   door::AccountRecord& record, std::int32_t& number);

}  // namespace editor
