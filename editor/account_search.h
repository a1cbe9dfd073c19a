#pragma once

// DEPOSIT.DAT read in order by a screen that stops to ask the sysop between
// records. The file is open only while records are read: a screen releases
// it before every wait for a key, so a sysop sitting at a question or a page
// never keeps a descriptor of the door's file (the door, tillpost and the
// nightly run would wait for it), and the next record is read from the file
// as it stands then. Between waits the records are read into buffers, many
// at a time, and tested there, so a walk over millions of accounts makes no
// allocation per record. A search that goes on past the first megabytes
// shares the rest of the file out among a few threads (WalkShared), which
// all end before it returns: no thread outlives the call or holds the file
// across a wait. A file cut under the walk is error 100; one cut while it
// was released ends the walk at its new end.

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
// small, so that a small file spans many pieces and every worker.
struct WalkShape {
  // The first read of a call, which doubles with each further read up to a
  // piece: a page of List needs a few records, not a megabyte.
  std::int32_t first_run_records = 512;
  // What a worker reads and tests at a time: about 1 MB.
  std::int32_t piece_records = static_cast<std::int32_t>((1 << 20) / sizeof(door::AccountRecord));
  // What a call tests on its own thread before it shares the rest out.
  // Where matches are frequent (List of all, a common key, Create's test)
  // the next one lies within it and no thread is started; where one is not
  // found within these 4 MB, starting the threads costs a fraction of the
  // time it saves.
  std::int32_t alone_records = 4 * piece_records;
  // The threads the rest is shared out among; 1 reads all on the calling
  // thread.
  int workers = DefaultWorkers();
  // The processor's threads, at most 4: four search two million accounts
  // in about a quarter of the time one takes, and the door's callers keep
  // the rest of the processor.
  static int DefaultWorkers();
};

class AccountReader {
 public:
  // Opens the file to take its record count, and closes it again; a file
  // that cannot be opened is a run-time error here.
  explicit AccountReader(WalkShape shape = {});
  // Reads `file`, which the caller holds open (under the writer lock and a
  // lease on that descriptor: a second open would wait on the lease), from
  // record 0 to its count now; Release leaves it open.
  explicit AccountReader(const common::RecordFile<door::AccountRecord>& file, WalkShape shape = {});

  // The next record in file order, opening the file again where it was
  // released; null (with the file closed) past the count taken at the
  // start, or past the end of a file that has become shorter meanwhile.
  // The record stays valid until the next call of Next or Release.
  const door::AccountRecord* Next();
  // A test of a record against a key that allocates, throws and keeps
  // nothing (the search, list and duplicate rules); it is called on several
  // threads at once.
  using Match = bool (*)(const door::AccountRecord&, std::string_view);
  // The next record, in file order, for which matches(record, key) holds;
  // null as for Next. The record stays valid until the next call of Next,
  // NextMatch or Release. The records are those, in the order, that a test
  // of one record after the other gives, and a read that fails is the
  // error it would be there, thrown here.
  const door::AccountRecord* NextMatch(Match matches, std::string_view key);
  // The number of the record Next or NextMatch gave last.
  std::int32_t Number() const { return next_ - 1; }
  // Closes the file and drops what was read ahead; call it before waiting
  // for a key.
  void Release();

 private:
  // Records read into a buffer that is sized once for a piece.
  struct Run {
    std::vector<door::AccountRecord> records;
    std::int32_t size = 0;  // of them, read
  };

  // Opens the file where it was released; false, with it closed, past the end.
  bool Open();
  // Reads `count` records from `first` into `run`.
  void ReadInto(Run& run, std::int32_t first, std::int32_t count);
  // The next record of run_ that matches, moving next_ past it; null when
  // none is left.
  const door::AccountRecord* TestRun(Match matches, std::string_view key);
  // The rest of the file, from next_, tested by the workers.
  const door::AccountRecord* WalkShared(Match matches, std::string_view key);

  WalkShape shape_;
  std::optional<common::RecordFile<door::AccountRecord>> owned_;  // open between waits
  const common::RecordFile<door::AccountRecord>* file_ = nullptr;  // owned_ or the caller's
  std::int32_t count_ = 0;
  std::int32_t next_ = 0;  // the record number Next gives next
  Run run_;                // records next_ - taken_ on
  std::int32_t taken_ = 0; // of run_, handed out
  std::vector<Run> worker_runs_;  // one for each worker, made at the first shared walk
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
