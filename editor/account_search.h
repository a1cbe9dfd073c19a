#pragma once

// DEPOSIT.DAT read in order by a screen that stops to ask the sysop between
// records. The file is open only while records are read: a screen releases
// it before every wait for a key, so a sysop sitting at a question or a page
// never keeps a descriptor of the door's file (the door, tillpost and the
// nightly run would wait for it), and the next record is read from the file
// as it stands then. Between waits the records are read into one buffer, a
// run at a time, and tested there, so a walk over millions of accounts makes
// no allocation per record. A file cut under the walk is error 100; one cut
// while it was released ends the walk at its new end.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/record_file.h"
#include "door/account.h"

namespace console {
class Console;
}

namespace editor {

// How a walk reads the file. The defaults suit any board; a test makes them
// small, so that a small file spans many runs.
struct WalkShape {
  // The first read of a call, which doubles with each further read up to
  // run_records: a page of List needs a few records, not a megabyte.
  std::int32_t first_run_records = 512;
  // The most read at a time, about 256 KB: the buffer stays small, and
  // longer runs read no faster.
  std::int32_t run_records = static_cast<std::int32_t>((256 << 10) / sizeof(door::AccountRecord));
};

class AccountReader {
 public:
  // Opens the file to take its record count, and closes it again; a file
  // that cannot be opened is a run-time error here.
  explicit AccountReader(WalkShape shape = {});
  // Reads `file`, which the caller holds open (under the writer lock and a
  // lease on that descriptor: a second open would wait on the lease), from
  // record 0 to its count now, moving its position; Release leaves it open.
  explicit AccountReader(common::RecordFile<door::AccountRecord>& file, WalkShape shape = {});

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
  // The next record of the run that matches, moving next_ past it; null
  // when none is left.
  const door::AccountRecord* TestRun(Match matches, std::string_view key);

  WalkShape shape_;
  std::optional<common::RecordFile<door::AccountRecord>> owned_;  // open between waits
  common::RecordFile<door::AccountRecord>* file_ = nullptr;       // owned_ or the caller's
  std::int32_t count_ = 0;
  std::int32_t next_ = 0;  // the record number Next gives next
  // Records next_ - taken_ on, sized once for a run.
  std::vector<door::AccountRecord> run_;
  std::int32_t run_size_ = 0;  // of them, read
  std::int32_t taken_ = 0;     // of them, handed out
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
