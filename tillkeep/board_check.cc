/*
 * Reads DEPOSIT.DAT once from start to end, looks at the other board files beside it and, when a
 * directory is given, asks the nightly run's code what it would drop. Everything learned goes into
 * one BoardReport, which the text and JSON writers then only read. The empty accounts tallied in
 * the account pass also serve as the drop figure when the board's users were not read, so that
 * pass must have run before a report is formatted or its findings are counted. WriteBoardCheck
 * ties the steps together and tests for DEPOSIT.DAT first, because the account pass opens it
 * without asking.
 */
#include "tillkeep/board_check.h"

#include <algorithm>
#include <array>

#include "common/byte_file.h"
#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/output.h"
#include "common/record_file.h"
#include "common/signals.h"
#include "common/text.h"
#include "door/account.h"
#include "door/config_file.h"
#include "door/deposit_journal.h"
#include "door/limits_file.h"
#include "door/name_key_table.h"
#include "tillkeep/exit_status.h"
#include "tillkeep/json_text.h"

namespace tillkeep {

namespace {

// About 150 KB of DEPOSIT.DAT at a time.
constexpr std::size_t kReadRun = 1024;

bool IsDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// Both bytes must already be known to be digits, since anything else gives a meaningless number;
// IsDateText tests all six positions before it calls this.
int TwoDigits(const std::uint8_t* c) { return (c[0] - '0') * 10 + (c[1] - '0'); }

// "MM-DD-YY" as TodayText writes it: zero-padded, a month of the year and a
// day of that month. The year has two digits only, so any year divisible by
// four has a 29 February. A length byte other than 8 is no such date, though
// the field reads as 8 characters when it is larger.
bool IsDateText(const common::CountedString<8>& date) {
  // The raw characters are read here, because the length byte is judged on its own in the next
  // test.
  const std::uint8_t* c = date.chars;
  if (date.length != 8 || c[2] != '-' || c[5] != '-') return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (!IsDigit(c[i])) return false;
  const int month = TwoDigits(c), day = TwoDigits(c + 3), year = TwoDigits(c + 6);
  constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is range-checked before it is used as an index; month 0 would otherwise index far
  // outside the table. The table gives February 29 days, so the leap year is left to the last
  // line: "02-29-95" passes here and fails there (95 % 4 is 3), while "02-29-96" passes both.
  if (month < 1 || month > 12 || day < 1 || day > kDays[static_cast<std::size_t>(month - 1)]) return false;
  return !(month == 2 && day == 29 && year % 4 != 0);
}

// All four dates must hold, so an account with several bad ones is still listed once.
bool HasDateTexts(const door::AccountRecord& account) {
  return IsDateText(account.LastTimeDeposit) && IsDateText(account.LastTimeWithdraw) &&
         IsDateText(account.LastKByteDeposit) && IsDateText(account.LastKByteWithdraw);
}

void CheckAccounts(BoardReport& report) {
  auto file = common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName,
                                                            common::Access::kReadOnly);
  report.accounts = file.Count();
  // Count() gives whole records, so what the file holds beyond them is a broken piece: three
  // records and 49 more bytes give 49 here, and a file of whole records gives 0.
  report.trailing_bytes =
      file.ByteSize() - static_cast<std::int64_t>(report.accounts) * door::kAccountRecordSize;
  // The key table gives each new key the next id; the first record of each
  // id is kept beside it.
  door::NameKeyTable keys;
  // Indexed by key id. Its size is therefore the id that the next new key will get, which is how
  // the loop tells a new name from a repeated one.
  std::vector<std::int32_t> first_record;
  std::vector<door::AccountRecord> run(kReadRun);
  for (std::int32_t first = 0; first < report.accounts;) {
    // The last run is cut to what is left: 2500 accounts are read as 1024, 1024 and 452. The count
    // taken at the start bounds the loop, so records appended meanwhile are not looked at.
    const std::size_t got = std::min<std::size_t>(kReadRun, static_cast<std::size_t>(report.accounts - first));
    // A file read from the page cache never blocks, so a Ctrl-C during a
    // long check is looked for here; nothing is left to undo.
    common::LeaveIfAsked();
    file.ReadRun(run.data(), got);
    for (std::size_t i = 0; i < got; ++i) {
      const door::AccountRecord& account = run[i];
      const std::int32_t record = first + static_cast<std::int32_t>(i);
      // The tests are independent of each other, so one record may be counted under several kinds
      // of trouble.
      if (account.Name.length > door::kAccountNameLength) report.long_names.Add(record);
      if (!HasDateTexts(account)) report.bad_dates.Add(record);
      if (door::IsEmptyAccount(account)) ++report.empty_accounts;
      // The stored name as tillpost keys it: its ProperText, blanks and all.
      const std::int32_t id = keys.Insert(account.Name.View());
      // A new key's id equals the size of the list, and a known key's id is below it. Names A, B,
      // A get ids 0, 1, 0: records 0 and 1 are stored as firsts, and record 2 goes on to be
      // reported as a second account of record 0.
      if (static_cast<std::size_t>(id) == first_record.size()) {
        first_record.push_back(record);
        continue;
      }
      // Only the examples are capped; the count below goes on, so the report can say how many more
      // there are. A third account of the same name also points to the first one, not to the
      // second.
      if (report.shown_second_accounts.size() < RecordList::kShown)
        report.shown_second_accounts.push_back(
            {record, first_record[static_cast<std::size_t>(id)], account.Name.Get()});
      ++report.second_accounts;
    }
    first += static_cast<std::int32_t>(got);
  }
  file.Close();
}

// What a posting run leaves behind when it stops, and what becomes of it.
struct PendingFile {
  const char* name;
  const char* fate;
};
constexpr PendingFile kPendingFiles[] = {
    {door::kJournalName,
     "a posting run stopped after its journal; the next tillpost, or tillkeep when it writes, finishes it"},
    {door::kJournalTempName,
     "a posting run stopped while it wrote its journal, before any account; the next writer removes it"},
    {door::kPostingWorkName, "postings a run claimed and did not finish; the next tillpost posts them"},
};

// The names in a report come from the same table, so an exact comparison finds them. The returned
// view points into a string literal and stays valid; an unknown name gives an empty view.
std::string_view FateOf(std::string_view name) {
  for (const PendingFile& pending : kPendingFiles)
    if (name == pending.name) return pending.fate;
  return {};
}

void CheckOtherFiles(BoardReport& report) {
  // Both sizes stay unset when their file is absent, which is different from a size of 0. A
  // missing DEPOSIT.SEC is no finding, but a missing DEPOSIT.CFG is one.
  if (common::FileExists(door::kLimitsFileName)) {
    auto limits = common::RecordFile<door::LimitRecord>::Open(door::kLimitsFileName,
                                                              common::Access::kReadOnly);
    report.limit_records = limits.Count();
    limits.Close();
  }
  if (common::FileExists(door::kConfigFileName)) {
    auto config = common::ByteFile::Open(door::kConfigFileName, common::Access::kReadOnly);
    report.config_bytes = config.ByteSize();
    config.Close();
  }
  // Only looked for, never opened: a posting run may be writing them now.
  for (const PendingFile& pending : kPendingFiles)
    if (common::FileExists(pending.name)) report.pending_files.push_back(pending.name);
}

// The nightly run's reason to stop before its account pass.
std::string StopReason(batch::RunEnd end) {
  // Callers ask only after NightlyStops has said yes, so the empty default is not printed for a
  // completed run. A new way to stop needs its case here, or its reason comes out blank.
  switch (end) {
    case batch::RunEnd::kNoBoardConfig: return "CONFIG.RA is not in the board's directory";
    case batch::RunEnd::kNotRemoteAccess2: return "CONFIG.RA is not a RemoteAccess 2.x configuration";
    case batch::RunEnd::kNoUserFile: return "USERS.BBS is not in the message base path";
    case batch::RunEnd::kNoUsers: return "USERS.BBS holds no users";
    default: return "";
  }
}

std::int64_t LimitsPastEditor(const BoardReport& report) {
  return report.limit_records ? std::max<std::int64_t>(0, *report.limit_records - door::kLimitTableCapacity)
                              : 0;
}

// The drops the nightly run would make: with the board's users when they
// were read, else the accounts that hold nothing, which it drops in any case.
std::int64_t NightlyDrops(const BoardReport& report) {
  // A run that stopped before the accounts drops nothing, so the empty accounts are used only when
  // no nightly run was tried at all.
  if (!report.nightly) return report.empty_accounts;
  return report.nightly->end == batch::RunEnd::kComplete ? report.nightly->tally.accounts_dropped : 0;
}

bool NightlyStops(const BoardReport& report) {
  return report.nightly && report.nightly->end != batch::RunEnd::kComplete;
}

// The caller may put the verb into both forms, as in "1 name has" and "3 names have". Zero takes
// the plural.
std::string Plural(std::int64_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The sysop's lines fit an 80-column terminal: a long line is broken at its
// blanks, and a list is broken between its items only, so that a name stays
// whole on its line. Each byte is one column, a glyph of code page 437.
constexpr std::size_t kWidest = 79;
// A line equal to this indent also counts as one without a word yet, so neither a blank nor a
// break is put before its first word.
constexpr std::string_view kIndent = "  ";

class TextLayout {
 public:
  // `text`, broken at its blanks; `indented`, its first line too.
  void Add(std::string_view text, bool indented = false) {
    std::string line(indented ? kIndent : "");
    while (!text.empty()) {
      const std::size_t blank = text.find(' ');
      const std::string_view word = text.substr(0, blank);
      // The 1 is the blank before the word: a line of 70 columns still takes a word of 8 (79), but
      // a word of 9 moves to the next line. A word wider than the whole line is left unbroken on a
      // line of its own.
      if (!line.empty() && line != kIndent && line.size() + 1 + word.size() > kWidest) {
        lines_.push_back(line);
        line = kIndent;
      } else if (!line.empty() && line != kIndent) {
        line += ' ';
      }
      line += word;
      // The case without a further blank must be handled apart: npos + 1 wraps to 0, and the loop
      // would take the same text again without end.
      text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    lines_.push_back(line);
  }
  // `text`, then the items on indented lines, joined by `separator`, and a
  // full stop.
  void Add(std::string_view text, const std::vector<std::string>& items, std::string_view separator) {
    Add(text);
    std::string line(kIndent);
    for (std::size_t i = 0; i < items.size(); ++i) {
      // The separator is joined to its item before the width is measured, so it counts towards the
      // 79 columns and cannot start a line.
      const std::string item = items[i] + (i + 1 < items.size() ? std::string(separator) : ".");
      if (line.size() > kIndent.size() && line.size() + 1 + item.size() > kWidest) {
        // The separator's blank ends the line it closes.
        while (line.back() == ' ') line.pop_back();
        lines_.push_back(line);
        line = kIndent;
      } else if (line.size() > kIndent.size()) {
        line += ' ';
      }
      line += item;
    }
    if (!items.empty()) lines_.push_back(line);
  }
  // Callable only on an expiring layout, as it moves the lines out and leaves the object spent;
  // TextReport does this in its return.
  std::vector<std::string> Lines() && { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

// The listed records, then how many more.
std::vector<std::string> RecordItems(const RecordList& list) {
  // The word "record" is part of the first item, so a line break cannot part it from its number.
  // The full count chooses singular or plural, not the number of items shown. With 12 counted and
  // 10 kept, the last item is "and 2 more".
  std::vector<std::string> items;
  for (std::int32_t record : list.shown)
    items.push_back((items.empty() ? (list.count == 1 ? "record " : "records ") : "") + std::to_string(record));
  if (list.count > static_cast<std::int64_t>(list.shown.size()))
    items.push_back("and " + std::to_string(list.count - static_cast<std::int64_t>(list.shown.size())) + " more");
  return items;
}

// The lines hold names in their stored code page 437 bytes, which is what lets the layout count a
// byte as a column; conversion is left to the output call.
std::vector<std::string> TextReport(const BoardReport& r) {
  TextLayout out;
  out.Add("DEPOSIT.DAT: " + Plural(r.accounts, "account", "accounts") + " (records are numbered from 0).");
  if (r.trailing_bytes > 0)
    out.Add("DEPOSIT.DAT ends in a piece of " + Plural(r.trailing_bytes, "byte", "bytes") +
            ", shorter than a record: it is no account.");
  if (r.long_names.count > 0)
    out.Add("DEPOSIT.DAT: " + Plural(r.long_names.count, "name has", "names have") +
                " a length byte over 35:",
            RecordItems(r.long_names), ",");
  if (r.second_accounts > 0) {
    std::vector<std::string> items;
    for (const SecondAccount& s : r.shown_second_accounts)
      items.push_back("record " + std::to_string(s.record) + " \"" + s.name + "\" (first: record " +
                      std::to_string(s.first_record) + ")");
    if (r.second_accounts > static_cast<std::int64_t>(items.size()))
      items.push_back("and " + std::to_string(r.second_accounts - static_cast<std::int64_t>(items.size())) +
                      " more");
    out.Add("DEPOSIT.DAT: " + Plural(r.second_accounts, "account has", "accounts have") +
                " the name of an earlier one; the door and tillpost see the earlier only:",
            items, ";");
  }
  if (r.bad_dates.count > 0)
    out.Add("DEPOSIT.DAT: " + Plural(r.bad_dates.count, "account has", "accounts have") +
                " a date that is not MM-DD-YY:",
            RecordItems(r.bad_dates), ",");
  // A result above 0 means that the optional holds a value, so it may be dereferenced here.
  if (LimitsPastEditor(r) > 0)
    out.Add("DEPOSIT.SEC holds " + Plural(*r.limit_records, "record", "records") + ", " +
            std::to_string(LimitsPastEditor(r)) + " past the " + std::to_string(door::kLimitTableCapacity) +
            " that the editor shows.");
  // The missing file must be tested first, since the next condition dereferences the size.
  if (!r.config_bytes)
    out.Add("DEPOSIT.CFG is missing.");
  else if (*r.config_bytes != static_cast<std::int64_t>(door::kConfigRecordSize))
    out.Add("DEPOSIT.CFG is " + Plural(*r.config_bytes, "byte", "bytes") + ", not " +
            std::to_string(door::kConfigRecordSize) + ".");
  for (const std::string& name : r.pending_files)
    out.Add(name + " is there: " + std::string(FateOf(name)) + ".");
  if (NightlyStops(r)) {
    out.Add("The nightly run would stop before the accounts (exit status " +
            std::to_string(MaintExitStatus(r.nightly->end)) + "): " + StopReason(r.nightly->end) + ".");
    // The host path tried, as the nightly run gives it after its stop line.
    const std::string_view note = r.nightly->host_path_note;
    // The note's own leading blanks are dropped because the layout adds the indent itself.
    if (!note.empty()) out.Add(note.substr(note.find_first_not_of(' ')), true);
  } else if (r.nightly) {
    if (NightlyDrops(r) > 0)
      out.Add("The nightly run would drop " + Plural(NightlyDrops(r), "account", "accounts") + " (" +
              std::to_string(r.empty_accounts) + " holding nothing).");
  } else {
    // This line is written even for 0 accounts, to tell the sysop that the users were left out; it
    // counts as a finding only above 0.
    out.Add("The nightly run would drop " + Plural(r.empty_accounts, "account", "accounts") +
            " holding nothing; the board's users were not read (give DIR, or set RA).");
  }
  const int findings = r.Findings();
  out.Add(findings == 0 ? "Nothing found." : "Found " + Plural(findings, "kind", "kinds") + " of trouble.");
  return std::move(out).Lines();
}

// The count may be larger than the number of records listed, so a script should take the total
// from "count".
std::string JsonRecords(const RecordList& list) {
  std::string json = "{\"count\": " + std::to_string(list.count) + ", \"records\": [";
  for (std::size_t i = 0; i < list.shown.size(); ++i)
    json += (i > 0 ? ", " : "") + std::to_string(list.shown[i]);
  return json + "]}";
}

// Null says that the file is absent, where 0 says that it is there and empty.
template <class T>
std::string JsonOrNull(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

std::vector<std::string> JsonReport(const BoardReport& r) {
  std::string second = "{\"count\": " + std::to_string(r.second_accounts) + ", \"records\": [";
  for (std::size_t i = 0; i < r.shown_second_accounts.size(); ++i) {
    const SecondAccount& s = r.shown_second_accounts[i];
    second += std::string(i > 0 ? ", " : "") + "{\"record\": " + std::to_string(s.record) +
              ", \"first_record\": " + std::to_string(s.first_record) + ", \"name\": " + JsonString(s.name) + "}";
  }
  second += "]}";
  std::string pending = "[";
  for (std::size_t i = 0; i < r.pending_files.size(); ++i)
    pending += (i > 0 ? ", " : "") + JsonString(r.pending_files[i]);
  pending += "]";
  std::string nightly;
  // "users_read" is false in two cases, and "stop" tells them apart: null when no directory was
  // given, an object with status and reason when the run would stop early.
  if (!r.nightly) {
    nightly = "{\"users_read\": false, \"stop\": null, \"dropped\": " + std::to_string(NightlyDrops(r)) + "}";
  } else if (NightlyStops(r)) {
    nightly = "{\"users_read\": false, \"stop\": {\"status\": " + std::to_string(MaintExitStatus(r.nightly->end)) +
              ", \"reason\": " + JsonString(StopReason(r.nightly->end)) + "}, \"dropped\": 0}";
  } else {
    nightly = "{\"users_read\": true, \"stop\": null, \"dropped\": " + std::to_string(NightlyDrops(r)) + "}";
  }
  return {
      "{",
      "  \"findings\": " + std::to_string(r.Findings()) + ",",
      "  \"accounts\": " + std::to_string(r.accounts) + ",",
      "  \"trailing_bytes\": " + std::to_string(r.trailing_bytes) + ",",
      "  \"long_names\": " + JsonRecords(r.long_names) + ",",
      "  \"second_accounts\": " + second + ",",
      "  \"bad_dates\": " + JsonRecords(r.bad_dates) + ",",
      "  \"empty_accounts\": " + std::to_string(r.empty_accounts) + ",",
      "  \"limit_records\": " + JsonOrNull(r.limit_records) + ",",
      "  \"limit_records_past_editor\": " + std::to_string(LimitsPastEditor(r)) + ",",
      "  \"config_bytes\": " + JsonOrNull(r.config_bytes) + ",",
      "  \"pending_files\": " + pending + ",",
      "  \"nightly_run\": " + nightly,
      "}",
  };
}

}  // namespace

// The count grows even when the list is full, so it stays the true total while memory stays
// bounded on a badly damaged file.
void RecordList::Add(std::int32_t record) {
  if (shown.size() < kShown) shown.push_back(record);
  ++count;
}

int BoardReport::Findings() const {
  const bool bad_config = !config_bytes || *config_bytes != static_cast<std::int64_t>(door::kConfigRecordSize);
  // Each comparison adds 0 or 1, so this counts kinds of trouble and not records, except that each
  // pending file adds one. Three long names and two pending files, with all else in order, give 1
  // + 2 = 3. A new kind must be added here as well as to both reports, or the closing line will
  // not count it.
  return (trailing_bytes > 0) + (long_names.count > 0) + (second_accounts > 0) + (bad_dates.count > 0) +
         (LimitsPastEditor(*this) > 0) + bad_config + static_cast<int>(pending_files.size()) +
         NightlyStops(*this) + (NightlyDrops(*this) > 0);
}

BoardReport CheckBoard(const CheckRequest& request) {
  BoardReport report;
  CheckAccounts(report);
  CheckOtherFiles(report);
  // A blank directory leaves `nightly` unset, which the reports show as users not read, rather
  // than as a run that stopped.
  if (!common::TrimText(request.directory).empty())
    report.nightly = batch::CountDroppedAccounts(request.directory, request.drop_deleted_users);
  return report;
}

std::vector<std::string> FormatBoardReport(const BoardReport& report, CheckFormat format) {
  return format == CheckFormat::kJson ? JsonReport(report) : TextReport(report);
}

// An empty result means that there was no account file and nothing was written, so the caller can
// tell it from 0, a finished check without findings.
std::optional<int> WriteBoardCheck(const CheckRequest& request) {
  if (!common::FileExists(door::kAccountFileName)) return std::nullopt;
  const BoardReport report = CheckBoard(request);
  for (const std::string& line : FormatBoardReport(report, request.format)) {
    // JSON lines go out as UTF-8, while the text lines are code page 437 and need the other call;
    // swapping them would garble names with high bytes.
    if (request.format == CheckFormat::kJson) common::WriteOutputUtf8Line(line);
    else common::WriteOutputLine(line);
  }
  return report.Findings();
}

}  // namespace tillkeep
