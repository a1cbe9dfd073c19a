// The unattended run over any CONFIG.RA, USERS.BBS, DEPOSIT.CFG, DEPOSIT.MSG,
// BANKBOOK.DAT, DEPOSIT.DAT and log. Whether it ends or stops with a
// run-time error (a file that is not what it should be), each data file it
// rewrites is whole records, the ones it had, some left out and the rest in
// order; nothing but the lock and the log is left beside them. The names
// that point outside the board (the paths in CONFIG.RA, the log's name in
// DEPOSIT.CFG) are pinned into the scratch directory first: a fuzz run must
// never write outside it.

#include <algorithm>
#include <fstream>
#include <string>

#include "batch/batch_maintenance.h"
#include "common/error.h"
#include "door/account.h"
#include "door/message_history.h"
#include "fuzz/harness.h"

namespace fuzz {

namespace {

// The message base, system and semaphore paths of CONFIG.RA.
constexpr std::size_t kBoardPaths[] = {995, 1056, 3027};
constexpr std::size_t kLogNameAt = 170;
const std::string kLogName = "LOG.TXT";

// A counted string at `at`, where the file reaches it.
void Pin(std::string& bytes, std::size_t at, const std::string& text) {
  if (bytes.size() < at + 1 + text.size()) return;
  bytes[at] = static_cast<char>(text.size());
  bytes.replace(at + 1, text.size(), text);
}

void Rewrite(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

void MaintenanceInput(std::string_view input) {
  const std::vector<std::string> names = {"CONFIG.RA",    "USERS.BBS",   "DEPOSIT.CFG", "DEPOSIT.MSG",
                                          "BANKBOOK.DAT", "DEPOSIT.DAT", kLogName};
  auto files = LayOut(input, names);
  if (files[0]) {
    for (std::size_t at : kBoardPaths) Pin(*files[0], at, "./");
    Rewrite("CONFIG.RA", *files[0]);
  }
  // A log name stays blank where it is (no log), else it is the scratch log.
  if (files[2] && files[2]->size() > kLogNameAt && (*files[2])[kLogNameAt] != 0) {
    Pin(*files[2], kLogNameAt, kLogName);
    Rewrite("DEPOSIT.CFG", *files[2]);
  }
  {
    CapturedOutput quiet;
    try {
      batch::BatchMaintenance("./");
    } catch (const common::RuntimeError&) {
      // DEPOSIT.CFG cut short, say: what the run changed before must be whole.
    }
  }
  const struct {
    std::size_t index;
    std::size_t size;
  } rewritten[] = {{5, door::kAccountRecordSize}, {3, sizeof(door::MessageRecord)}, {4, sizeof(door::HistoryRecord)}};
  for (const auto& file : rewritten) {
    const std::optional<std::string> after = FileBytes(names[file.index]);
    const std::optional<std::string>& before = files[file.index];
    if (!before) {
      Check(!after, "the run creates no data file");
      continue;
    }
    Check(after.has_value(), "the run never leaves a data file missing");
    if (*after == *before) continue;
    Check(after->size() % file.size == 0, "a rewritten data file is whole records");
    Check(IsSubsequence(WholeRecords(*after, file.size), WholeRecords(*before, file.size)),
          "a rewritten data file keeps some of its records, in order");
  }
  for (const std::string& name : DirectoryNames())
    Check(name == "DEPOSIT.LCK" || std::find(names.begin(), names.end(), name) != names.end(),
          "nothing but the lock and the log is left beside the board's files");
}

}  // namespace fuzz
