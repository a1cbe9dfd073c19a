#include "batch/batch_maintenance.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "door/account.h"
#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/text_file.h"
#include "common/byte_file.h"
#include "common/output.h"
#include "common/text.h"
#include "door/writer_lock.h"
#include "door/config_file.h"
#include "door/name_key_table.h"
#include "batch/purge.h"

namespace batch {

namespace {

// CONFIG.RA is read as one record of this size; RemoteAccess keeps the path
// of its message base, where USERS.BBS lies, as a counted string at byte 995.
constexpr std::size_t kBoardConfigSize = 6331;
constexpr std::size_t kMessageBasePathOffset = 995;
// USERS.BBS: the user's name is the counted string that opens each record.
constexpr std::size_t kUserRecordSize = 1016;

// "DEPOSIT.$!", then character 254 (its UTF-8 glyph on the host).
constexpr const char* kAccountsTempName = "DEPOSIT.$!\u25A0";
constexpr const char* kDroppedPrefix = "> MAINT: User Deleted: ";
constexpr char kEndOfFileMark = 26;
constexpr std::int64_t kEndOfFileMarkReach = 128;

// A directory ends in its separator so that a file name can follow it. A
// trailing "/" serves as well as "\"; a host path gets "/", a DOS path "\".
std::string WithSeparator(std::string directory) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) return directory;
  bool host_style = directory.find('/') != std::string::npos &&
                    directory.find('\\') == std::string::npos;
  return directory + (host_style ? '/' : '\\');
}

std::string MessageBasePath(const std::string& board_config_name) {
  std::array<char, kBoardConfigSize> record;
  auto board_config = common::RecordFile<std::array<char, kBoardConfigSize>>::Open(
      board_config_name, common::Access::kReadOnly);
  board_config.Read(record);
  board_config.Close();
  auto length = static_cast<unsigned char>(record[kMessageBasePathOffset]);
  return WithSeparator(
      common::TrimText(std::string_view(record.data() + kMessageBasePathOffset + 1, length)));
}

// A name as the user-file rule compares it: TrimText, then ProperText, which
// the key table applies itself.
std::string_view Trimmed(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// The name keys of every user of the board, read in one pass. A user name
// longer than an account name's room matches no account and is left out.
door::NameKeyTable UserKeys(const std::string& users_name) {
  auto users = common::RecordFile<std::array<char, kUserRecordSize>>::Open(
      users_name, common::Access::kReadOnly);
  door::NameKeyTable user_keys;
  user_keys.Reserve(static_cast<std::size_t>(users.Count()));
  constexpr std::size_t kRun = door::NameKeyTable::kRun;
  std::array<std::array<char, kUserRecordSize>, kRun> run;
  std::array<std::string_view, kRun> names;
  for (std::int32_t first = 0, n = users.Count(); first < n;) {
    std::size_t size = std::min<std::size_t>(kRun, static_cast<std::size_t>(n - first));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) {
      users.Read(run[i]);
      auto length = static_cast<unsigned char>(run[i][0]);
      std::string_view name = Trimmed(std::string_view(run[i].data() + 1, length));
      if (name.size() <= door::NameKeyTable::kMaxKey) names[kept++] = name;
    }
    user_keys.InsertRun(names.data(), kept);
    first += static_cast<std::int32_t>(size);
  }
  users.Close();
  return user_keys;
}

void CreateLog(const std::string& log_name) {
  auto log = common::ByteFile::Create(log_name);
  log.Close();
}

// Opens the log for appending. A DOS editor may have left an end-of-file mark
// behind the text: the file is cut at the first one among its last 128 bytes,
// so the new lines follow the text and not the mark.
common::TextWriter OpenLogForAppending(const std::string& log_name) {
  auto log = common::ByteFile::Open(log_name);
  const std::int64_t size = log.ByteSize();
  const std::int64_t from = size > kEndOfFileMarkReach ? size - kEndOfFileMarkReach : 0;
  const std::string tail = log.ReadRange(from, size - from);
  if (std::size_t mark = tail.find(kEndOfFileMark); mark != std::string::npos)
    log.Truncate(from + static_cast<std::int64_t>(mark));
  log.Close();
  return common::TextWriter::Append(log_name);
}

std::string_view NameOf(const door::AccountRecord& account) {
  return {reinterpret_cast<const char*>(account.Name.chars), account.Name.Length()};
}

// Copies the accounts that keep a board user and hold something; the others
// are logged and reported. The log is opened at the first drop and stays open
// for the pass, so a name holding the end-of-file mark cannot cut the lines
// written before it.
void AccountPass(const door::NameKeyTable& user_keys, const std::string& log_name) {
  // DEPOSIT.DAT is read under the lock, so no posting lands between the read
  // and the replace.
  door::WriterLock lock;
  auto kept = common::ReplacementFile<door::AccountRecord>::Create(kAccountsTempName,
                                                                  door::kAccountFileName);
  auto accounts = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
  std::optional<common::TextWriter> log;
  constexpr std::size_t kRun = door::NameKeyTable::kRun;
  std::array<door::AccountRecord, kRun> run;
  std::array<std::string_view, kRun> names;
  std::array<std::int32_t, kRun> users;
  for (std::int32_t first = 0, n = accounts.Count(); first < n;) {
    std::size_t size = std::min<std::size_t>(kRun, static_cast<std::size_t>(n - first));
    for (std::size_t i = 0; i < size; ++i) {
      accounts.Read(run[i]);
      names[i] = Trimmed(NameOf(run[i]));
    }
    user_keys.FindRun(names.data(), size, users.data());
    for (std::size_t i = 0; i < size; ++i) {
      const door::AccountRecord& account = run[i];
      if (users[i] >= 0 && !door::IsEmptyAccount(account)) {
        kept.Write(account);
        continue;
      }
      std::string line = kDroppedPrefix;
      line += NameOf(account);
      if (!log_name.empty()) {
        if (!log) log = OpenLogForAppending(log_name);
        log->Write(line);
        log->Write("\r\n");
      }
      common::WriteOutputLine(line);
    }
    first += static_cast<std::int32_t>(size);
  }
  accounts.Close();
  if (log) log->Close();
  kept.Commit();
}

}  // namespace

RunEnd BatchMaintenance(std::string_view directory) {
  if (!common::FileExists(door::kConfigFileName)) {
    common::WriteOutputLine("ERROR.  DEPOSIT.CFG not found in current directory!");
    return RunEnd::kStopped;
  }
  door::ConfigRecord config;
  door::ReadConfig(config, common::Access::kReadOnly);
  std::string log_name = common::TrimText(config.LogFileName.Get());

  std::string board_config_name = WithSeparator(common::TrimText(directory)) + "CONFIG.RA";
  // The directory is a host path, and so may be the message base path:
  // neither is cut to DOS's 128 characters.
  if (!common::FileExistsWhole(board_config_name)) {
    // The directory is the host's own text, not the door's.
    common::WriteOutputLine("ERROR.  Could not find " + common::Utf8ToCp437(board_config_name) + ".");
    return RunEnd::kStopped;
  }
  std::string users_name = MessageBasePath(board_config_name) + "USERS.BBS";

  if (!log_name.empty() && !common::FileExists(log_name)) CreateLog(log_name);
  if (!common::FileExistsWhole(users_name)) {
    common::WriteOutputLine("Error.. could not locate USERS.BBS in msg base path.");
    return RunEnd::kStopped;
  }

  common::WriteOutputLine("Please wait... cleaning and rewriting data files...");
  AccountPass(UserKeys(users_name), log_name);
  common::WriteOutputLine("DEPOSIT.DAT has been cleaned and rewritten...");
  common::WriteOutputLine();
  common::WriteOutputLine("Cleaning and rewriting message file...");

  if (!MessagePurge()) return RunEnd::kStopped;
  HistoryPurge(config.HistoryDays.Get());
  common::WriteOutputLine("Done!");
  return RunEnd::kComplete;
}

}  // namespace batch
