#include "batch/batch_maintenance.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <vector>
#include <functional>
#include <string>

#include "door/account.h"
#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/record_file.h"
#include "common/replacement_file.h"
#include "common/safe_open.h"
#include "common/text_file.h"
#include "common/byte_file.h"
#include "common/output.h"
#include "common/text.h"
#include "door/rewrite.h"
#include "door/writer_lock.h"
#include "door/config_file.h"
#include "batch/idle_wait.h"
#include "door/name_key_table.h"
#include "door/log_place.h"
#include "batch/purge.h"
#include "batch/user_list.h"

namespace batch {

namespace {

// CONFIG.RA is read as one record of the size RemoteAccess 2.x writes (1.x
// wrote 3191 bytes, with other offsets). It keeps the path of its message
// base, where USERS.BBS lies, as a counted string at byte 995, and its system
// and semaphore directories as String[60] at 1056 and 3027.
constexpr std::size_t kBoardConfigSize = 6331;
constexpr std::size_t kMessageBasePathOffset = 995;
constexpr std::size_t kSystemPathOffset = 1056;
constexpr std::size_t kSemaphorePathOffset = 3027;
constexpr std::size_t kBoardPathCapacity = 60;
// USERS.BBS: the user's name is the counted string that opens each record,
// the alias (Handle) a counted string at 266 that the board may pass to a
// door instead; bit 0 of the Attribute byte marks a user the board has
// deleted, kept in the file until a packer removes it, and bit 4 one the
// sysop marked never to be removed (No-kill), whom packers keep.
constexpr std::size_t kUserRecordSize = 1016;
constexpr std::size_t kUserHandleOffset = 266;
constexpr std::size_t kUserHandleCapacity = 35;
constexpr std::size_t kUserAttributeOffset = 434;
constexpr unsigned char kUserDeleted = 0x01;
constexpr unsigned char kUserNoKill = 0x10;
constexpr const char* kAccountsPreviousName = "DEPOSIT.DAT.bak";

// "DEPOSIT.$!", then character 254 (its UTF-8 glyph on the host).
constexpr const char* kAccountsTempName = "DEPOSIT.$!\u25A0";
constexpr const char* kDroppedPrefix = "> MAINT: User Deleted: ";
constexpr const char* kWouldDropPrefix = "> MAINT: Would delete user: ";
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

struct BoardPaths {
  std::string message_base;
  std::string semaphores;  // where RemoteAccess keeps RABUSY.<node> while a caller is on
};

std::string BoardPath(const std::array<char, kBoardConfigSize>& record, std::size_t offset) {
  std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[offset]), kBoardPathCapacity);
  return common::TrimText(std::string_view(record.data() + offset + 1, length));
}

// None when the file is too short to be a RemoteAccess 2.x configuration.
std::optional<BoardPaths> ReadBoardPaths(const std::string& board_config_name) {
  std::array<char, kBoardConfigSize> record;
  auto board_config = common::RecordFile<std::array<char, kBoardConfigSize>>::Open(
      board_config_name, common::Access::kReadOnly);
  if (board_config.Count() == 0) return std::nullopt;
  board_config.Read(record);
  board_config.Close();
  BoardPaths paths;
  auto length = static_cast<unsigned char>(record[kMessageBasePathOffset]);
  paths.message_base = WithSeparator(
      common::TrimText(std::string_view(record.data() + kMessageBasePathOffset + 1, length)));
  std::string semaphores = BoardPath(record, kSemaphorePathOffset);
  if (semaphores.empty()) semaphores = BoardPath(record, kSystemPathOffset);
  paths.semaphores = WithSeparator(semaphores);
  return paths;
}

std::int32_t AccountCount() {
  if (!common::FileExists(door::kAccountFileName)) return 0;
  auto accounts = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName,
                                                                common::Access::kReadOnly);
  std::int32_t count = accounts.Count();
  accounts.Close();
  return count;
}

// The name keys of every user of the board, read in one pass: a user's
// Name and, when it has one, Handle, since a door given the alias keeps the
// account under it. The users the board has marked deleted are left out when
// they count as gone, but for those marked No-kill. A user name longer than
// an account name's room matches no account and is left out.
BoardUsers UserKeys(const std::string& users_name, bool drop_deleted_users) {
  auto users = common::RecordFile<std::array<char, kUserRecordSize>>::Open(
      users_name, common::Access::kReadOnly);
  BoardUsers board;
  door::NameKeyTable& user_keys = board.keys;
  user_keys.Reserve(static_cast<std::size_t>(users.Count()));
  constexpr std::size_t kRun = 64;  // about 64 KB of users a read
  std::array<std::array<char, kUserRecordSize>, kRun> run;
  std::array<std::string_view, kRun> names;
  std::array<std::string_view, kRun> handles;
  auto counted = [](const std::array<char, kUserRecordSize>& record, std::size_t offset, std::size_t capacity) {
    std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(record[offset]), capacity);
    // The user-file rule: TrimText, then ProperText, which the key table applies itself.
    return common::TrimmedView(std::string_view(record.data() + offset + 1, length));
  };
  for (std::int32_t first = 0, n = users.Count(); first < n;) {
    std::size_t size = std::min<std::size_t>(kRun, static_cast<std::size_t>(n - first));
    std::size_t kept = 0, aliases = 0;
    // Only the names are used, but every page of the file holds some: the
    // records are read whole, a run at a time, straight where they are used.
    users.ReadRun(run.data(), size);
    for (std::size_t i = 0; i < size; ++i) {
      const auto attribute = static_cast<unsigned char>(run[i][kUserAttributeOffset]);
      if (drop_deleted_users && (attribute & kUserDeleted) != 0 && (attribute & kUserNoKill) == 0) continue;
      std::string_view name = counted(run[i], 0, UINT8_MAX);
      if (!name.empty()) ++board.named;
      if (name.size() <= door::kAccountNameLength) names[kept++] = name;
      // Most users have no alias: a blank one would keep the accounts of blank name.
      std::string_view handle = counted(run[i], kUserHandleOffset, kUserHandleCapacity);
      if (!handle.empty()) handles[aliases++] = handle;
    }
    user_keys.InsertRun(names.data(), kept);
    user_keys.InsertRun(handles.data(), aliases);
    first += static_cast<std::int32_t>(size);
  }
  users.Close();
  return board;
}

// Opened for appending and closed again: made empty when missing (or
// through a link of the sysop's that leads where it is still to be made),
// and a log that cannot be written stops the run here, before any change.
void CreateLog(const std::string& log_name) {
  common::TextWriter::Append(log_name).Close();
}

// Where the run writes: the door's directory (its files, their temporary
// files and previous generations, the writer lock) and the log's. A log that
// is a link of the sysop's is written where the link leads.
std::vector<std::string> WrittenDirectories(const std::string& log_name) {
  std::vector<std::string> directories = {common::RealDirectoryOf(door::kAccountFileName)};
  if (log_name.empty()) return directories;
  std::string log_path = common::HostPath(log_name);
  if (char* real = realpath(log_path.c_str(), nullptr)) {
    log_path = real;
    std::free(real);
  }
  const std::string log_directory = common::RealDirectoryOf(log_path);
  if (log_directory != directories.front()) directories.push_back(log_directory);
  return directories;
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
// written before it. A copy given up because a door began to open
// DEPOSIT.DAT is done again (door/rewrite.h); the drops an earlier
// try reported, met again in their order, are not reported twice.
void AccountPass(const door::NameKeyTable& user_keys, const std::string& log_name,
                 const MaintenanceOptions& options, RunTally& tally) {
  std::optional<common::TextWriter> log;
  // Each reported line's hash, in file order, for the first kRememberedDrops
  // drops: a retry reports again only what lies past them. A file of any
  // size that another user planted cannot make the set grow past that.
  constexpr std::size_t kRememberedDrops = 1 << 16;
  std::vector<std::size_t> reported;
  const RunTally before = tally;
  auto pass = [&](auto& accounts, auto* kept, const door::Lease* lease) {
    tally.accounts_kept = before.accounts_kept;
    tally.accounts_dropped = before.accounts_dropped;
    std::size_t met = 0;  // of the reported lines
    // Read about 150 KB at a time.
    constexpr std::size_t kRead = 1024;
    std::vector<door::AccountRecord> read(kRead);
    std::vector<std::string_view> names(kRead);
    std::vector<std::int32_t> users(kRead);
    std::string line;  // one for every dropped account's line
    for (std::int32_t first = 0, n = accounts.Count(); first < n;) {
      if (lease != nullptr && lease->BrokenEvery(first)) return false;
      const std::size_t got = std::min<std::size_t>(kRead, static_cast<std::size_t>(n - first));
      accounts.ReadRun(read.data(), got);
      for (std::size_t i = 0; i < got; ++i) names[i] = common::TrimmedView(NameOf(read[i]));
      user_keys.FindRun(names.data(), got, users.data());
      for (std::size_t i = 0; i < got; ++i) {
        const door::AccountRecord& account = read[i];
        if (users[i] >= 0 && !door::IsEmptyAccount(account)) {
          if (kept != nullptr) kept->Write(account);
          ++tally.accounts_kept;
          continue;
        }
        ++tally.accounts_dropped;
        line.assign(options.dry_run ? kWouldDropPrefix : kDroppedPrefix);
        line += NameOf(account);
        // The lines differ in their names only.
        const std::size_t hash = std::hash<std::string_view>{}(NameOf(account));
        if (met < reported.size() && reported[met] == hash) {
          ++met;
          continue;
        }
        if (met < kRememberedDrops) reported.insert(reported.begin() + static_cast<std::ptrdiff_t>(met), hash);
        ++met;
        if (!log_name.empty() && !options.dry_run) {
          if (!log) log = OpenLogForAppending(log_name);
          log->Write(line);
          log->Write("\r\n");
        }
        Say(options, line);
      }
      first += static_cast<std::int32_t>(got);
    }
    // The log's lines are out before the accounts go.
    if (log) log->Flush();
    return true;
  };
  // A dry run only reads: no lock, no lease, no temporary file, no log.
  const bool kept_previous = door::RewriteDoorFile<door::AccountRecord>(
      door::kAccountFileName, kAccountsTempName,
      {.dry_run = options.dry_run,
       .notice = LockNotice(options),
       .previous_name = options.keep_previous ? kAccountsPreviousName : ""},
      pass);
  if (log) log->Close();
  if (!kept_previous) {
    WarnNoPreviousGeneration(kAccountsPreviousName);
    ++tally.backups_skipped;
  }
}

}  // namespace

RunOutcome BatchMaintenance(std::string_view directory, const MaintenanceOptions& options) {
  RunOutcome outcome;
  BatchMaintenance(directory, options, outcome);
  return outcome;
}

void BatchMaintenance(std::string_view directory, const MaintenanceOptions& options, RunOutcome& outcome) {
  outcome = RunOutcome{};
  // A file not found gets the host path tried on the line after (`note`).
  auto stop = [&](RunEnd end, std::string_view line, const std::string& note = {}) {
    SayStop(line);
    if (!note.empty()) SayStop(note);
    outcome.end = end;
    outcome.host_path_note = note;
  };
  if (!common::FileExists(door::kConfigFileName))
    return stop(RunEnd::kNoDoorConfig, "ERROR.  DEPOSIT.CFG not found in current directory!");
  door::ConfigRecord config;
  // Whether the log may lie outside is decided from the file as read.
  struct stat config_status;
  door::ReadConfig(config, common::Access::kReadOnly, &config_status);
  std::string log_name = common::TrimText(config.LogFileName.Get());
  outcome.written_directories = WrittenDirectories(log_name);

  // The board's users come from the sysop's list, or from USERS.BBS in the
  // message base path of CONFIG.RA.
  std::optional<BoardPaths> board;
  if (!options.users_from) {
    std::string board_config_name = WithSeparator(common::TrimText(directory)) + "CONFIG.RA";
    // The directory is a host path, and so may be the message base path:
    // neither is cut to DOS's 128 characters.
    if (!common::FileExistsWhole(board_config_name)) {
      // The directory is the host's own text, not the door's.
      return stop(RunEnd::kNoBoardConfig,
                  "ERROR.  Could not find " + common::Utf8ToCp437(board_config_name) + ".",
                  common::HostPathNote(board_config_name));
    }
    // Another version's file holds other things at these offsets: reading them
    // as paths would send the run to the wrong user file.
    board = ReadBoardPaths(board_config_name);
    if (!board)
      return stop(RunEnd::kNotRemoteAccess2, "CONFIG.RA is not a RemoteAccess 2.x configuration.");
  }

  if (options.wait_idle_minutes) {
    const std::int32_t minutes = *options.wait_idle_minutes;
    // The command line gives a semaphore directory wherever there is no CONFIG.RA.
    const std::string semaphores =
        options.semaphores ? WithSeparator(common::TrimText(*options.semaphores)) : board->semaphores;
    IdleWait wait;
    wait.minutes = minutes;
    wait.stale_after_hours = options.stale_after_hours;
    wait.timing = options.idle_timing;
    wait.on_wait = [&] {
      Say(options, "Callers are on line; waiting up to " + common::DecimalText(minutes) +
                       " minute(s) for the board to be idle...");
      // Seen at once through a pipe (the journal, a log being followed), not
      // when the run ends.
      common::FlushOutput();
    };
    wait.on_pass_over = [&](const SemaphoreFile& file) {
      Say(options, "Passing over " + LastChangedText(file) + " (--stale-after=" +
                       common::DecimalText(*options.stale_after_hours) + ").");
    };
    std::optional<BusySemaphores> busy = WaitForIdleBoard(semaphores, wait);
    if (busy) {
      stop(RunEnd::kBoardBusy,
           "Callers still on line after " + common::DecimalText(minutes) + " minute(s).  Nothing changed.");
      for (const SemaphoreFile& file : busy->shown) SayStop("  " + LastChangedText(file));
      if (busy->more > 0) SayStop("  ... and " + common::DecimalText(busy->more) + " more");
      SayStop(
          "A RABUSY file left by a node that crashed blocks every night: remove it, or pass over old ones "
          "with --stale-after=HOURS.");
      return;
    }
  }

  bool users_found = true;
  std::optional<BoardUsers> users;
  if (options.users_from) {
    UserList list = ReadUserList(*options.users_from);
    if (!list.refusal.empty()) return stop(RunEnd::kBadUserList, list.refusal);
    // An empty list (the sysop's command failed, a fresh board) would drop
    // every account of the bank.
    if (list.users.named == 0 && AccountCount() > 0)
      return stop(RunEnd::kNoUsers, "The user list holds no users.  Nothing deleted.");
    users = std::move(list.users);
  } else {
    std::string users_name = board->message_base + "USERS.BBS";
    users_found = common::FileExistsWhole(users_name);
    if (users_found) {
      users = UserKeys(users_name, options.drop_deleted_users);
      // An emptied user file (a packer stopped half way, a fresh board) would
      // drop every account of the bank.
      if (users->named == 0 && AccountCount() > 0)
        return stop(RunEnd::kNoUsers, "USERS.BBS holds no users.  Nothing deleted.");
    }
  }

  if (!log_name.empty()) {
    door::CheckLogPlace(log_name, config_status);
    // A dry run only looks whether the log could be had, and so stops where
    // the run stops, with the same error.
    if (options.dry_run) common::CheckAppendable(common::HostPath(log_name), log_name);
    else CreateLog(log_name);
  }
  // The line names no path: the note is given even for a host path.
  if (!users_found)
    return stop(RunEnd::kNoUserFile, "Error.. could not locate USERS.BBS in msg base path.",
                common::HostPathNote(board->message_base + "USERS.BBS", true));

  const bool dry = options.dry_run;
  Say(options, dry ? "Dry run: reading the data files; nothing will be changed..."
                   : "Please wait... cleaning and rewriting data files...");
  AccountPass(users->keys, log_name, options, outcome.tally);
  outcome.accounts_cleaned = true;
  Say(options, dry ? "DEPOSIT.DAT would be cleaned and rewritten..." : "DEPOSIT.DAT has been cleaned and rewritten...");
  Say(options);
  Say(options, dry ? "The message file would be cleaned and rewritten..." : "Cleaning and rewriting message file...");

  const PurgeCount messages = MessagePurge(options, &outcome.tally.backups_skipped);
  if (!messages.file_found && options.missing_message_file_stops) {
    outcome.end = RunEnd::kNoMessageFile;
    return;
  }
  outcome.tally.messages_removed = messages.removed;
  outcome.no_message_file = !messages.file_found;
  outcome.messages_purged = true;
  const PurgeCount history = HistoryPurge(config.HistoryDays.Get(), options, &outcome.tally.backups_skipped);
  outcome.tally.transactions_removed = history.removed;
  outcome.no_history_file = !history.file_found;
  outcome.transactions_purged = true;
  Say(options, "Done!");
}

}  // namespace batch

namespace batch {

RunOutcome CountDroppedAccounts(std::string_view directory, bool drop_deleted_users) {
  RunOutcome outcome;
  auto stop = [&](RunEnd end, const std::string& note = {}) {
    outcome.end = end;
    outcome.host_path_note = note;
    return outcome;
  };
  const std::string board_config_name = WithSeparator(common::TrimText(directory)) + "CONFIG.RA";
  if (!common::FileExistsWhole(board_config_name))
    return stop(RunEnd::kNoBoardConfig, common::HostPathNote(board_config_name));
  const std::optional<BoardPaths> board = ReadBoardPaths(board_config_name);
  if (!board) return stop(RunEnd::kNotRemoteAccess2);
  const std::string users_name = board->message_base + "USERS.BBS";
  if (!common::FileExistsWhole(users_name))
    return stop(RunEnd::kNoUserFile, common::HostPathNote(users_name, true));
  const BoardUsers users = UserKeys(users_name, drop_deleted_users);
  if (users.named == 0 && AccountCount() > 0) return stop(RunEnd::kNoUsers);
  if (!common::FileExists(door::kAccountFileName)) return outcome;
  // The dry run's pass: read-only, no lock, no log; quiet, so its lines of
  // the drops are not written.
  MaintenanceOptions counting;
  counting.dry_run = true;
  counting.quiet = true;
  AccountPass(users.keys, "", counting, outcome.tally);
  return outcome;
}

}  // namespace batch
