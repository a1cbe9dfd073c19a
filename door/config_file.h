#pragma once

#include <cstddef>
#include <type_traits>

#include "common/record_file.h"
#include "common/record_fields.h"
#include "door/writer_lock.h"

struct stat;

namespace door {

// DEPOSIT.CFG: one 304-byte record of the settings the door and tillkeep
// share. Only the first record of the file is used; bytes behind it are
// neither read nor changed. The password is kept in the clear because the
// door reads it so: the file is readable by its owner only.
struct ConfigRecord {
  common::CountedString<12> Reserved;            //   0  carried through unchanged
  common::CountedString<60> SysOpName;           //  13
  common::CountedString<60> BbsName;             //  74
  common::Int32LE SysOpSecurityLevel;            // 135
  common::CountedString<30> RemoteEditPassword;  // 139  letters upper case
  common::CountedString<60> LogFileName;         // 170  blank: no log file
  common::CountedString<60> DobbsBatPath;        // 231  blank: none
  common::Int32LE HistoryDays;                   // 292
  common::Int32LE MinRobMinutes;                 // 296
  common::Int32LE MinRobKBytes;                  // 300
};

inline constexpr std::size_t kConfigRecordSize = 304;
static_assert(sizeof(ConfigRecord) == kConfigRecordSize);
static_assert(std::is_trivially_copyable_v<ConfigRecord> && std::is_standard_layout_v<ConfigRecord>);
static_assert(offsetof(ConfigRecord, SysOpName) == 13);
static_assert(offsetof(ConfigRecord, BbsName) == 74);
static_assert(offsetof(ConfigRecord, SysOpSecurityLevel) == 135);
static_assert(offsetof(ConfigRecord, RemoteEditPassword) == 139);
static_assert(offsetof(ConfigRecord, LogFileName) == 170);
static_assert(offsetof(ConfigRecord, DobbsBatPath) == 231);
static_assert(offsetof(ConfigRecord, HistoryDays) == 292);
static_assert(offsetof(ConfigRecord, MinRobMinutes) == 296);
static_assert(offsetof(ConfigRecord, MinRobKBytes) == 300);

inline constexpr const char* kConfigFileName = "DEPOSIT.CFG";

// The defaults of a new file.
ConfigRecord DefaultConfig();
// Writes `config` := the defaults as the only record of a new DEPOSIT.CFG
// (mode 0600).
void CreateConfigFile(ConfigRecord& config);
// Reads the first record of DEPOSIT.CFG (a file shorter than 304 bytes is a
// run-time error). The batch run only reads the file and opens it read-only,
// so a DEPOSIT.CFG the sysop has made read-only does not stop it.
// With `status`, the fstat of the descriptor it was read through: who can
// have written what was read.
void ReadConfig(ConfigRecord& config, common::Access access = common::Access::kReadWrite,
                struct stat* status = nullptr);
// Writes the record back over the first 304 bytes of DEPOSIT.CFG; bytes behind
// it stay as they are, and so does the file's mode. The write waits until no
// other program has the file open and holds it leased meanwhile
// (door/leased_file.h); `notice` shows that wait.
void WriteConfig(const ConfigRecord& config, const LockWaitNotice& notice = PrintLockWaitMessage);

}  // namespace door
