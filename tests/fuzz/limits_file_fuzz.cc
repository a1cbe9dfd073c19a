// The limits file through the editor's load and save, over any DEPOSIT.SEC:
// the save holds whole records, the ones the file had (the base record's
// level read as 0), or one default record for a file without any.

#include <string>

#include "common/error.h"
#include "door/limits_file.h"
#include "fuzz/harness.h"

namespace fuzz {

void LimitsFileInput(std::string_view input) {
  const auto files = LayOut(input, {"DEPOSIT.SEC"});
  try {
    door::LimitTable table;
    door::LoadLimits(table);
    door::SaveLimits(table);
  } catch (const common::RuntimeError& error) {
    throw RuleBroken("a load and save of the limits ends without a run-time error: " + error.Report());
  }
  const std::string after = FileBytes("DEPOSIT.SEC").value_or("");
  constexpr std::size_t kSize = door::kLimitRecordSize;
  Check(after.size() % kSize == 0 && !after.empty(), "the saved file is whole records, one at least");
  const auto old_records = WholeRecords(*files[0], kSize);
  const auto new_records = WholeRecords(after, kSize);
  if (old_records.empty()) {
    Check(new_records.size() == 1, "a file without a record is saved with the default one");
    return;
  }
  Check(new_records.size() == old_records.size(), "the save keeps every record");
  Check(new_records[0].substr(0, 4) == std::string(4, '\0') && new_records[0].substr(4) == old_records[0].substr(4),
        "the base record keeps its bytes, its level read as 0");
  for (std::size_t i = 1; i < old_records.size(); ++i)
    Check(new_records[i] == old_records[i], "every other record is saved as it was");
}

}  // namespace fuzz
