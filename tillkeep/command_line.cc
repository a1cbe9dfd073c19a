/*
 * Decides from the parameters how the program starts. IsGnuCommandLine picks the grammar; main.cc
 * then calls either ParseGnuCommandLine, which fills a GnuCommand, or DecideStart, which picks a
 * StartMode. The GNU parser first walks the parameters, storing values and noting the names of
 * mode-bound options in one list per group, and only afterwards holds those lists and the operands
 * against the mode, so options may stand before their mode. A wrong line comes back as text in
 * GnuCommand::error, which the caller has to look at before any other field.
 */
#include "tillkeep/command_line.h"

#include <charconv>

#include "common/text.h"

namespace tillkeep {

namespace {

// Folds case and outer blanks away, so "/maint " typed in quotes still equals "/MAINT".
std::string Parameter(const std::string& typed) {
  return common::TrimText(common::UpperText(typed));
}

// A whole number from `least` up, digits only; none for anything else.
std::optional<std::int32_t> WholeNumber(std::string_view text, std::int32_t least) {
  // from_chars skips no blanks and reports overflow as an error, so " 5" and "2147483648" both
  // give none. It stops at the first character that is no digit: for "12x" `end` points at the x,
  // short of the text's end, and the number is refused.
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The test for empty text has to come before front(), which may not be called on an empty view.
  // The minus sign needs its own test because from_chars accepts it for a signed type, so "-0"
  // would otherwise pass where `least` is 0.
  if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc() ||
      end != text.data() + text.size() || value < least)
    return std::nullopt;
  return value;
}

// Used when --wait-idle stands without "=". HelpLines gives the same 10 minutes as plain text, so
// a change here needs one there too.
constexpr std::int32_t kDefaultIdleMinutes = 10;

// The modes an option of theirs belongs to, for the error that finds it
// elsewhere; `home` is the mode of its group. Some options serve two modes.
std::string BelongsTo(const std::string& option, std::string_view home) {
  // Callers pass the mode of the list the option was noted in; the shared options override it.
  // "--top" with home "'--list'" gives "'--top' belongs to '--list' or '--bulletin'".
  std::string_view modes = home;
  if (option == "--drop-deleted-users") modes = "'--maint' or '--check'";
  else if (option == "--format") modes = "'--list' or '--check'";
  else if (option == "--sort" || option == "--top") modes = "'--list' or '--bulletin'";
  return "'" + option + "' belongs to " + std::string(modes);
}

}  // namespace

// Looks at every parameter, wherever it stands, and a bare "--" counts as well. A single-dash word
// other than "-h" does not, so "-x" alone goes to DecideStart.
bool IsGnuCommandLine(const std::vector<std::string>& parameters) {
  for (const std::string& p : parameters)
    if (p.starts_with("--") || p == "-h") return true;
  return false;
}

// Stops at the first mistake found, in the order typed during the walk and then in the order of
// the checks after it. An option given twice is no mistake: the later value replaces the earlier
// one.
GnuCommand ParseGnuCommandLine(const std::vector<std::string>& parameters,
                               std::optional<std::string> ra) {
  GnuCommand command;
  std::optional<GnuCommand::Mode> mode;
  std::string mode_name;  // as typed, for the error
  std::vector<std::string> operands;
  std::vector<std::string> maint_options, list_options;  // as typed, for the error
  std::vector<std::string> bulletin_options;
  bool options_end = false;
  bool no_backup = false;
  // Returns a copy of the command as filled so far with the error set, so each check can end the
  // parse with "return fail(...)". Fields stored before the mistake stay in that copy and mean
  // nothing.
  auto fail = [&](std::string error) {
    command.error = "tillkeep: " + error;
    return command;
  };
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& p = parameters[i];
    // A lone "-" and an empty parameter are operands, and after "--" so is everything else:
    // "--list -- --top" looks for the KEY "--top".
    if (options_end || p == "-" || p.rfind("-", 0) != 0) {
      operands.push_back(p);
      continue;
    }
    if (p == "--") {
      options_end = true;
      continue;
    }
    std::string name = p;
    std::optional<std::string> value;
    // Only the first "=" splits, so "--title=A=B" has the value "A=B". "--title=" has a value that
    // is present but empty, which the branches below tell apart from no value at all.
    if (std::size_t eq = p.find('='); eq != std::string::npos) {
      name = p.substr(0, eq);
      value = p.substr(eq + 1);
    }
    // The options that take a value take it after "=" or as the next parameter.
    auto required_value = [&]() -> std::optional<std::string> {
      // Taking the next parameter moves `i` past it, so a branch may call this only once. The next
      // parameter is taken whatever it looks like: "--title --list" makes "--list" the title. `p`
      // still refers to the option itself afterwards.
      if (value) return value;
      if (i + 1 < parameters.size()) return parameters[++i];
      return std::nullopt;
    };
    // Tested in the branch conditions, so that a flag typed with "=" falls through to the later
    // branch that reports it as taking no value.
    auto no_value = [&] { return !value.has_value(); };
    // Compares the whole parameter, not `name`, so "-h=1" ends as an unknown option.
    if (p == "-h") {
      command.help = true;
    } else if (name == "--maint" || name == "--list" || name == "--check") {
      // "--maint=DIR" is "--maint DIR".
      if (value && name == "--maint") {
        if (value->empty()) return fail("'--maint=' takes DIR, the directory of CONFIG.RA");
        // Joining the operands lets the later count cover both spellings: "--maint=A B" has two
        // operands and is refused just as "--maint A B" is.
        operands.push_back(*value);
      } else if (value) {
        return fail("option '" + name + "' takes no value");
      }
      auto asked = name == "--maint"  ? GnuCommand::Mode::kMaint
                   : name == "--list" ? GnuCommand::Mode::kList
                                      : GnuCommand::Mode::kCheck;
      if (mode == GnuCommand::Mode::kBulletin) return fail("'--bulletin' cannot be used with '" + name + "'");
      // The same mode twice is accepted; only two different ones clash.
      if (mode && *mode != asked) return fail("'" + mode_name + "' and '" + name + "' cannot be used together");
      mode = asked;
      mode_name = name;
    } else if (name == "--bulletin") {
      // A repeated --bulletin is let through, and its last PATH counts.
      if (mode && *mode != GnuCommand::Mode::kBulletin)
        return fail("'--bulletin' cannot be used with '" + mode_name + "'");
      mode = GnuCommand::Mode::kBulletin;
      mode_name = name;
      std::optional<std::string> path = required_value();
      // PATH names the bulletins' file, .ASC and .ANS added: a directory has no name to add them to.
      std::string_view entry = path ? std::string_view(*path) : std::string_view();
      // Cuts at the last slash, backslash or colon: "OUT/TOP" and "C:TOP" both leave "TOP", while
      // "OUT/" leaves nothing and is refused. A missing PATH is an empty entry too, so `path`
      // holds a value once the check is passed.
      if (std::size_t cut = entry.find_last_of("/\\:"); cut != std::string_view::npos) entry.remove_prefix(cut + 1);
      if (entry.empty() || entry == "." || entry == "..")
        return fail("'--bulletin' takes PATH, a file name without .ASC or .ANS");
      command.bulletin.path = *path;
    } else if (name == "--title") {
      std::optional<std::string> title = required_value();
      // Only a missing title is refused; an empty one, "--title=", is passed on as given.
      if (!title) return fail("'--title' takes TEXT");
      command.bulletin.title = title;
      bulletin_options.push_back(name);
    } else if (name == "--exclude") {
      std::optional<std::string> list = required_value();
      if (!list || list->empty()) return fail("'--exclude' takes FILE, the names to leave out");
      command.bulletin.exclude = list;
      bulletin_options.push_back(name);
    } else if (name == "--help" && no_value()) {
      command.help = true;
    } else if (name == "--version" && no_value()) {
      command.version = true;
    } else if (name == "--dry-run" && no_value()) {
      command.maint.options.dry_run = true;
      maint_options.push_back(name);
    } else if (name == "--quiet" && no_value()) {
      command.maint.options.quiet = true;
      maint_options.push_back(name);
    } else if (name == "--drop-deleted-users" && no_value()) {
      command.maint.options.drop_deleted_users = true;
      maint_options.push_back(name);
    } else if (name == "--no-backup" && no_value()) {
      // Held apart until the mode is known, because the options store the opposite sense,
      // keep_previous, which is set for --maint alone.
      no_backup = true;
      maint_options.push_back(name);
    } else if (name == "--wait-idle") {
      // The value is optional, so it can only follow "=".
      std::optional<std::int32_t> minutes =
          value ? WholeNumber(*value, 1) : std::optional<std::int32_t>(kDefaultIdleMinutes);
      // "--wait-idle" alone gives 10, while "--wait-idle=" and "--wait-idle=0" fail. In
      // "--wait-idle 5" the 5 is not its value but an operand, which --maint reads as DIR.
      if (!minutes) return fail("'--wait-idle' takes whole minutes, at least 1: '" + p + "'");
      command.maint.options.wait_idle_minutes = minutes;
      maint_options.push_back(name);
    } else if (name == "--users-from") {
      std::optional<std::string> list = required_value();
      if (!list || list->empty()) return fail("'--users-from' takes FILE, or '-' for standard input");
      command.maint.options.users_from = list;
      maint_options.push_back(name);
    } else if (name == "--semaphores") {
      std::optional<std::string> directory = required_value();
      // A directory of blanks only is refused, but one that passes is stored untrimmed.
      if (!directory || common::TrimText(*directory).empty())
        return fail("'--semaphores' takes DIR, the directory of the RABUSY.* files");
      command.maint.options.semaphores = directory;
      maint_options.push_back(name);
    } else if (name == "--stale-after") {
      std::optional<std::string> hours = required_value();
      std::optional<std::int32_t> stale_after = hours ? WholeNumber(*hours, 1) : std::nullopt;
      // Covers both a missing value and a bad one; the message quotes the value only when there is
      // one to quote.
      if (!stale_after)
        return fail("'--stale-after' takes whole hours, at least 1" +
                    (hours ? ": '" + *hours + "'" : std::string()));
      command.maint.options.stale_after_hours = stale_after;
      maint_options.push_back(name);
    } else if (name == "--format") {
      std::optional<std::string> format = required_value();
      // An empty optional equals none of these words, so a missing value reaches the same error as
      // a wrong one. Case counts: "JSON" is refused.
      if (format == "text") command.list.format = ListFormat::kText;
      else if (format == "tsv") command.list.format = ListFormat::kTsv;
      else if (format == "json") command.list.format = ListFormat::kJson;
      else return fail("'--format' takes text, tsv or json");
      list_options.push_back(name);
    } else if (name == "--sort") {
      std::optional<std::string> order = required_value();
      // The order is stored in the list request even when --bulletin is meant, since the mode may
      // not have been typed yet; the bulletin branch below translates it.
      if (order == "name") command.list.order = ListOrder::kName;
      else if (order == "time") command.list.order = ListOrder::kTime;
      else if (order == "kbytes") command.list.order = ListOrder::kKBytes;
      else return fail("'--sort' takes name, time or kbytes");
      list_options.push_back(name);
    } else if (name == "--reverse" && no_value()) {
      command.list.reverse = true;
      list_options.push_back(name);
    } else if (name == "--top") {
      std::optional<std::string> count = required_value();
      std::optional<std::int32_t> top = count ? WholeNumber(*count, 1) : std::nullopt;
      // Only the lower bound can be checked here. The upper one holds for --bulletin alone and
      // waits until the mode is known.
      if (!top) return fail("'--top' takes a whole number, at least 1");
      command.list.top = top;
      list_options.push_back(name);
    } else if (value && (name == "--help" || name == "--version" || name == "--dry-run" || name == "--quiet" ||
                         name == "--drop-deleted-users" || name == "--no-backup" ||
                         name == "--reverse")) {
      // Reached by a flag typed with "=", such as "--quiet=1"; without this branch it would be
      // called an unknown option.
      return fail("option '" + name + "' takes no value");
    } else {
      return fail("unknown option '" + p + "'");
    }
  }
  // Help and version win over a missing mode and misplaced options, but not over mistakes met
  // during the walk: "--help --bogus" is still an error. The mode is not yet stored here, so a
  // caller must test these two flags before it.
  if (command.help || command.version) return command;
  if (!mode) {
    // An option of a mode without its mode: the mode is what was forgotten.
    if (!maint_options.empty()) return fail(BelongsTo(maint_options.front(), "'--maint'"));
    // The groups are tried in a fixed order, not as typed: "--format=json --quiet" names
    // "--quiet", because the maintenance list comes first.
    if (!list_options.empty()) return fail(BelongsTo(list_options.front(), "'--list'"));
    if (!bulletin_options.empty()) return fail(BelongsTo(bulletin_options.front(), "'--bulletin'"));
    return fail("'--maint', '--list', '--check' or '--bulletin' is needed");
  }
  command.mode = *mode;
  // Checked once here for the three other modes, so their branches need not look at the bulletin's
  // own options.
  if (command.mode != GnuCommand::Mode::kBulletin && !bulletin_options.empty())
    return fail(BelongsTo(bulletin_options.front(), "'--bulletin'"));
  if (command.mode == GnuCommand::Mode::kBulletin) {
    // --sort and --top are shared with --list; the rest of its options are its own.
    if (!maint_options.empty()) return fail(BelongsTo(maint_options.front(), "'--maint'"));
    for (const std::string& option : list_options)
      if (option != "--sort" && option != "--top") return fail(BelongsTo(option, "'--list'"));
    if (!operands.empty()) return fail("'--bulletin' takes no operand, not '" + operands.front() + "'");
    // Carries the shared --sort over to the bulletin's own type. kFile is the order no --sort word
    // sets, so it stands for "not given" and becomes time; name has no counterpart and is refused.
    switch (command.list.order) {
      case ListOrder::kFile:
      case ListOrder::kTime: command.bulletin.order = BulletinOrder::kTime; break;
      case ListOrder::kKBytes: command.bulletin.order = BulletinOrder::kKBytes; break;
      case ListOrder::kName: return fail("'--sort' of '--bulletin' takes time or kbytes");
    }
    // Without --top the bulletin request keeps the row count it started with.
    if (command.list.top) {
      if (*command.list.top > kMostBulletinRows)
        return fail("'--top' of '--bulletin' takes at most " + std::to_string(kMostBulletinRows));
      command.bulletin.top = *command.list.top;
    }
  } else if (command.mode == GnuCommand::Mode::kMaint) {
    if (!list_options.empty()) return fail(BelongsTo(list_options.front(), "'--list'"));
    if (operands.size() > 1) return fail("'--maint' takes one DIR, not '" + operands[1] + "'");
    // --maint keeps the previous generations unless told not to.
    command.maint.options.keep_previous = !no_backup;
    const batch::MaintenanceOptions& options = command.maint.options;
    // These options only shape the wait, so without --wait-idle they are reported instead of being
    // silently ignored.
    if (options.semaphores && !options.wait_idle_minutes)
      return fail("'--semaphores' belongs to '--wait-idle'");
    if (options.stale_after_hours && !options.wait_idle_minutes)
      return fail("'--stale-after' belongs to '--wait-idle'");
    if (options.users_from) {
      // No CONFIG.RA is read: neither its directory nor its semaphore path.
      if (!operands.empty()) return fail("'--users-from' takes no DIR, not '" + operands.front() + "'");
      // The semaphore directory has to be given here, since there is no CONFIG.RA to take it from.
      if (options.wait_idle_minutes && !options.semaphores)
        return fail("'--wait-idle' with '--users-from' needs '--semaphores=DIR'");
    } else if (!operands.empty()) {
      // DIR wins over the variable RA, and an RA of blanks only counts as not set. With
      // --users-from neither is used and the directory stays empty.
      command.maint.directory = operands.front();
    } else if (ra && !common::TrimText(*ra).empty()) {
      command.maint.directory = *ra;
    } else {
      return fail("'--maint' needs DIR, the directory of CONFIG.RA, or the variable RA");
    }
  } else if (command.mode == GnuCommand::Mode::kCheck) {
    // The nightly run's count takes its one option that changes who is a user.
    for (const std::string& option : maint_options)
      if (option != "--drop-deleted-users") return fail(BelongsTo(option, "'--maint'"));
    for (const std::string& option : list_options)
      if (option != "--format") return fail(BelongsTo(option, "'--list'"));
    // --format is parsed for both modes that take it, so tsv gets this far and has to be stopped
    // before the choice below, which would turn it into text.
    if (command.list.format == ListFormat::kTsv) return fail("'--check' takes '--format' text or json");
    if (operands.size() > 1) return fail("'--check' takes one DIR, not '" + operands[1] + "'");
    // Without DIR or RA the board's users are not read: the check says so.
    command.check.format = command.list.format == ListFormat::kJson ? CheckFormat::kJson : CheckFormat::kText;
    // The walk stored the flag in the maintenance options, so it is copied to where the check
    // looks for it.
    command.check.drop_deleted_users = command.maint.options.drop_deleted_users;
    // Having neither DIR nor RA is no error here, unlike in --maint; the directory is then left as
    // it was.
    if (!operands.empty()) command.check.directory = operands.front();
    else if (ra && !common::TrimText(*ra).empty()) command.check.directory = *ra;
  } else {
    if (!maint_options.empty()) return fail(BelongsTo(maint_options.front(), "'--maint'"));
    if (operands.size() > 1) return fail("'--list' takes one KEY, not '" + operands[1] + "'");
    // Without KEY the request's key is left untouched.
    if (!operands.empty()) command.list.key = operands.front();
  }
  // An empty error is what marks success.
  return command;
}

// Meant for lines IsGnuCommandLine has turned down; it does not look for "--" itself.
StartMode DecideStart(const std::vector<std::string>& parameters) {
  switch (parameters.size()) {
    case 0: return StartMode::kEditor;
    // A lone "/MAINT" gets the usage text too, since the path has to come before it.
    case 1: return Parameter(parameters[0]) == "/MONO" ? StartMode::kEditorMono : StartMode::kUsage;
    // Only the second parameter is compared. The first is not examined here; main.cc hands it to
    // the batch run as the path.
    case 2: return Parameter(parameters[1]) == "/MAINT" ? StartMode::kBatch : StartMode::kEditor;
    default: return StartMode::kEditor;
  }
}

// Shown for a single parameter that is not "/MONO"; main.cc then ends with status 0, not the
// status 2 of a wrong GNU line.
std::vector<std::string> UsageLines() {
  return {
      "Invalid Usage.",
      "USAGE:   TILLKEEP D:\\RA\\ /MAINT",
      "   If no parameters are specified, the editor will be run.",
      "   To run the maintenance (clean up the files) please",
      "   specify the path to CONFIG.RA and then use the /MAINT parameter.",
      "",
      "Example:   TILLKEEP C:\\RA\\ /MAINT",
  };
}

// Plain text that nothing ties to the parser: a new option, default or exit status has to be
// entered here by hand. The "at most 999" of --top, for one, is checked against kMostBulletinRows,
// not against this text.
std::vector<std::string> HelpLines() {
  return {
      "Usage: tillkeep",
      "  or:  tillkeep /MONO",
      "  or:  tillkeep DIR /MAINT",
      "  or:  tillkeep --maint [OPTION]... [DIR]",
      "  or:  tillkeep --list [OPTION]... [KEY]",
      "  or:  tillkeep --bulletin=PATH [OPTION]...",
      "  or:  tillkeep --check [OPTION]... [DIR]",
      "The sysop's editor of the Online Timevault door's files in the current",
      "directory: accounts (DEPOSIT.DAT), limits (DEPOSIT.SEC) and configuration",
      "(DEPOSIT.CFG). With DIR /MAINT, the unattended clean-up instead. A command",
      "line with any parameter that begins with \"--\", or with -h, is a GNU one:",
      "it never starts the editor, and a wrong one ends with status 2.",
      "",
      "  /MONO        run the editor with the monochrome screen",
      "  DIR /MAINT   drop the accounts without a board user or a balance, purge",
      "               the door's messages and old history; DIR holds CONFIG.RA",
      "  --maint      the same run, closed by a summary line, with an exit status",
      "               for each way it ends; keeps the files it replaces as",
      "               DEPOSIT.DAT.bak, DEPOSIT.MSG.bak and BANKBOOK.DAT.bak;",
      "               DIR (or --maint=DIR) defaults to the variable RA",
      "      --dry-run              print what the run would do, change nothing",
      "      --quiet                print only the summary line and errors",
      "      --drop-deleted-users   drop the accounts of users marked deleted",
      "      --wait-idle[=MINUTES]  first wait while callers are on line",
      "                             (RABUSY.*), 10 minutes unless given",
      "      --stale-after=HOURS    pass over RABUSY.* files unchanged for HOURS hours",
      "      --no-backup            keep no .bak files",
      "      --users-from=FILE      the board's users from FILE, one name a line",
      "                             (UTF-8 or code page 437; '-' standard input),",
      "                             in place of CONFIG.RA and USERS.BBS; no DIR",
      "      --semaphores=DIR       where --wait-idle looks for RABUSY.* (needed",
      "                             with --users-from)",
      "  --list       the accounts whose names contain KEY (all without it),",
      "               read-only, on standard output",
      "      --format=FORMAT        text (the default), tsv or json",
      "      --sort=ORDER           name, time or kbytes (the largest first);",
      "                             file order without it",
      "      --reverse              the other way round, before --top",
      "      --top=N                the first N accounts only",
      "  --bulletin=PATH  the \"top savers\" bulletin callers see: PATH.ASC and,",
      "               in colour with a SAUCE record, PATH.ANS; reads the door's",
      "               files only; exit status 10 no DEPOSIT.CFG, 14 no DEPOSIT.DAT",
      "      --sort=ORDER           time (the default) or kbytes",
      "      --top=N                the first N savers, 10 unless given, at most 999",
      "      --title=TEXT           the title; from the board's name without it",
      "      --exclude=FILE         leave out the names FILE lists, one a line",
      "  --check      report, read-only, what in the door's files would trouble",
      "               the door or the tools; with DIR (or the variable RA) it",
      "               counts the accounts the nightly run would drop, without",
      "               only those that hold nothing",
      "      --format=FORMAT        text (the default) or json",
      "      --drop-deleted-users   count the drops as --maint would with it",
      "  -h, --help     display this help and exit",
      "      --version  output version information and exit",
      "",
      "Environment: NO_COLOR (not empty: the monochrome screen), TILLKEEP_DRIVE_X",
      "(the host directory of DOS drive X:), RA (the DIR of --maint and --check).",
      "Exit status: 0 done; 1 the editor has no terminal it can use, or --check",
      "found something; 2 a wrong GNU command line; 14 no DEPOSIT.DAT (--list,",
      "--check, --bulletin); the number of a \"Runtime error\"; 129, 130, 143",
      "ended by SIGHUP, SIGINT, SIGTERM. --maint only: 10 no DEPOSIT.CFG (also",
      "--bulletin), 11 no CONFIG.RA, 12 no USERS.BBS, 20 USERS.BBS (or the user",
      "list) holds no users, 21 CONFIG.RA is not RemoteAccess 2.x, 22 a line of",
      "the user list is no name, 30 callers still on line (--wait-idle), 40",
      "done, but a backup could not be kept.",
      "Full documentation: man tillkeep",
  };
}

}  // namespace tillkeep
