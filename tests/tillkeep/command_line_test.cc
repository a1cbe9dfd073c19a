/*
 * Tables of parameter lists, each row with the result it must give, pin down how the command line
 * is read. DecideStart maps the DOS forms to a start mode, IsGnuCommandLine tells whether a list
 * is a Linux command line, and ParseGnuCommandLine turns a list, together with the value of RA if
 * there is one, into a GnuCommand. That command holds either an error text or a mode with the
 * options of that mode, so the tests of accepted lines look at the error before the fields. Every
 * loop puts the row's parameters into the failure output, because the source line alone does not
 * tell which row failed.
 */
#include "tillkeep/command_line.h"

#include <gtest/gtest.h>

namespace tillkeep {
namespace {

// The number of parameters decides first. A single one must be /MONO, in any case and with blanks
// around it, or the usage is shown, even for an empty parameter. With two, only the second
// matters: "/MONO" "/MAINT" is a batch run, while "C:\RA\" "/mono" is the colour editor. None, or
// three, open the editor whatever they say.
TEST(DecideStartTest, CommandLineTable) {
  struct Case {
    std::vector<std::string> parameters;
    StartMode mode;
  } cases[] = {
      {{}, StartMode::kEditor},
      {{"/MONO"}, StartMode::kEditorMono},
      {{"/mono"}, StartMode::kEditorMono},
      {{"  /Mono "}, StartMode::kEditorMono},
      {{"/MAINT"}, StartMode::kUsage},
      {{"C:\\RA\\"}, StartMode::kUsage},
      {{""}, StartMode::kUsage},
      {{"C:\\RA\\", "/MAINT"}, StartMode::kBatch},
      {{"C:\\RA\\", "/maint "}, StartMode::kBatch},
      {{"/MONO", "/MAINT"}, StartMode::kBatch},
      {{"C:\\RA\\", "/mono"}, StartMode::kEditor},
      {{"C:\\RA\\", "/MAINT", "x"}, StartMode::kEditor},
      {{"/MONO", "/MONO", "/MONO"}, StartMode::kEditor},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The marks show where a parameter begins and ends, so an empty one or one with blanks can be
    // told apart: "  /Mono " is shown as «  /Mono ».
    for (const auto& p : c.parameters) shown += "«" + p + "» ";
    EXPECT_EQ(DecideStart(c.parameters), c.mode) << shown;
  }
}

// Only the number of lines is held here, not their wording, so a line added to or taken from the
// usage text needs this number changed with it.
TEST(UsageTextTest, HasItsSevenLines) { EXPECT_EQ(UsageLines().size(), 7u); }

// Gives the row as text for the failure messages of the tests below: {"--maint", "d"} becomes
// «--maint» «d» with a blank after each, and an empty list becomes an empty text.
std::string Shown(const std::vector<std::string>& parameters) {
  std::string shown;
  for (const auto& p : parameters) shown += "«" + p + "» ";
  return shown;
}

// A parameter that begins with "--", or "-h", is a Linux command line, so a
// mistake in it is reported instead of opening the editor; the DOS forms
// never have one.
TEST(GnuCommandLineTest, TakenForAnyDoubleDashOrH) {
  // Only the spelling counts, not whether the option exists: "--frob", "--MAINT" and a bare "--"
  // are all taken. Nothing is trimmed or folded here, unlike with /MONO, so " --list" and "-H" are
  // not. The position does not matter either, as "C:\RA" "/MAINT" "--quiet" shows.
  struct Case {
    std::vector<std::string> parameters;
    bool gnu;
  } cases[] = {
      {{"--maint"}, true},
      {{"--dry-run", "--maint", "C:\\RA"}, true},
      {{"--list", "smith"}, true},
      {{"--maint=/srv/ra"}, true},
      {{"/srv/ra", "--dry-run"}, true},
      {{"--frob"}, true},
      {{"--MAINT"}, true},
      {{"C:\\RA", "/MAINT", "--quiet"}, true},
      {{"--"}, true},
      {{"-h"}, true},
      {{"/MONO", "-h"}, true},
      {{}, false},
      {{"/MONO"}, false},
      {{"C:\\RA", "/MAINT"}, false},
      {{"-H"}, false},
      {{"-x"}, false},
      {{" --list"}, false},
      {{"a", "b", "c"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsGnuCommandLine(c.parameters), c.gnu) << Shown(c.parameters);
}

// The whole message of each usage error: the sysop reads what to mend.
TEST(GnuCommandLineTest, UsageErrorsNameTheParameter) {
  // An unknown option is quoted as it was typed, with its value ('--frob=3'), but a known one in
  // the wrong mode by its name alone: "--wait-idle=5" is reported as '--wait-idle'. The DIR after
  // an equals sign counts like any other DIR, so a second "--maint=B" is one DIR too many and is
  // named as 'B'.
  struct Case {
    std::vector<std::string> parameters;
    const char* error;
  } cases[] = {
      {{"--frob"}, "tillkeep: unknown option '--frob'"},
      {{"--frob=3", "--maint", "d"}, "tillkeep: unknown option '--frob=3'"},
      {{"--MAINT", "d"}, "tillkeep: unknown option '--MAINT'"},
      // An option of a mode without the mode: never the editor, nor a run.
      {{"--dry-run"}, "tillkeep: '--dry-run' belongs to '--maint'"},
      {{"/srv/x", "--dry-run"}, "tillkeep: '--dry-run' belongs to '--maint'"},
      {{"C:\\RA", "/MAINT", "--quiet"}, "tillkeep: '--quiet' belongs to '--maint'"},
      {{"--wait-idle=5", "d"}, "tillkeep: '--wait-idle' belongs to '--maint'"},
      {{"--drop-deleted-users"}, "tillkeep: '--drop-deleted-users' belongs to '--maint' or '--check'"},
      {{"--sort=time"}, "tillkeep: '--sort' belongs to '--list' or '--bulletin'"},
      {{"--top", "3"}, "tillkeep: '--top' belongs to '--list' or '--bulletin'"},
      {{"--format=json"}, "tillkeep: '--format' belongs to '--list' or '--check'"},
      {{"--reverse"}, "tillkeep: '--reverse' belongs to '--list'"},
      {{"--title=Top"}, "tillkeep: '--title' belongs to '--bulletin'"},
      {{"--maint", "--sort=time", "d"}, "tillkeep: '--sort' belongs to '--list' or '--bulletin'"},
      {{"--", "x"}, "tillkeep: '--maint', '--list', '--check' or '--bulletin' is needed"},
      {{"--maint=A", "B"}, "tillkeep: '--maint' takes one DIR, not 'B'"},
      {{"--maint=A", "--maint=B"}, "tillkeep: '--maint' takes one DIR, not 'B'"},
      {{"--maint="}, "tillkeep: '--maint=' takes DIR, the directory of CONFIG.RA"},
      {{"--maint=A", "--users-from=-"}, "tillkeep: '--users-from' takes no DIR, not 'A'"},
      {{"--list=smith"}, "tillkeep: option '--list' takes no value"},
      {{"--maint", "--version=2", "d"}, "tillkeep: option '--version' takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    // RA is set for every row, so no row can get its error merely from the lack of a directory.
    // The comparison is of the whole text, so any change of wording in a message has to be made
    // here too.
    EXPECT_EQ(ParseGnuCommandLine(c.parameters, "C:\\RA").error, c.error);
  }
}

// "--maint=DIR" is "--maint DIR", before or after the options.
TEST(GnuCommandLineTest, MaintDirAfterTheEqualsSign) {
  // Only the first list names its type: the element type of the braced range is deduced from it,
  // and the other lists are converted to it.
  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"--maint=/srv/dos/c/RA", "--dry-run"},
        {"--dry-run", "--maint=/srv/dos/c/RA"},
        {"--maint", "/srv/dos/c/RA", "--dry-run"},
        {"/srv/dos/c/RA", "--dry-run", "--maint"}}) {
    SCOPED_TRACE(Shown(parameters));
    // The RA passed here differs from the DIR in the rows, so a parser that overlooked the DIR and
    // fell back on RA would fail the directory check below.
    GnuCommand command = ParseGnuCommandLine(parameters, "C:\\RA");
    // This check is fatal: it leaves the whole test at the first row that is refused, and the
    // fields are compared only for a line that was taken.
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kMaint);
    EXPECT_EQ(command.maint.directory, "/srv/dos/c/RA");
    EXPECT_TRUE(command.maint.options.dry_run);
  }
}

// -h is --help, alone or among the options; --version among them too.
TEST(GnuCommandLineTest, HelpAndVersionAmongTheOptions) {
  // Asking for help or the version sets aside errors the rest of the line would otherwise give.
  // "--maint" with neither DIR nor RA is an error elsewhere in these tests, and so is "--dry-run"
  // without its mode, yet with -h beside them both lines are taken.
  struct Case {
    std::vector<std::string> parameters;
    bool help, version;
  } cases[] = {
      {{"-h"}, true, false},
      {{"--maint", "-h"}, true, false},
      {{"-h", "/srv/x", "--dry-run"}, true, false},
      {{"/srv/x", "--help"}, true, false},
      {{"--list", "--version"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    // RA is left unset, so "--maint -h" has no directory from anywhere and must still come back
    // without an error.
    GnuCommand command = ParseGnuCommandLine(c.parameters, std::nullopt);
    EXPECT_EQ(command.error, "");
    EXPECT_EQ(command.help, c.help);
    EXPECT_EQ(command.version, c.version);
  }
}

TEST(GnuCommandLineTest, MaintOptions) {
  // The first row shows the defaults: no dry run, not quiet, deleted users not dropped, the
  // previous files kept, no wait.
  struct Case {
    std::vector<std::string> parameters;
    // What RA holds, or std::nullopt when it is not set. It is used only when the line has no DIR,
    // and is then taken over unchanged, with its trailing backslash.
    std::optional<std::string> ra;
    std::string directory;
    // keep_previous runs opposite to its option: it is true unless "--no-backup" is given, while
    // the other three become true through their options.
    bool dry_run, quiet, drop_deleted, keep_previous;
    // Minutes to wait, std::nullopt for no wait at all. The bare option means 10, and a number is
    // taken only after an equals sign: in "--wait-idle d" the "d" stays the DIR and the wait is
    // 10.
    std::optional<std::int32_t> wait;
  } cases[] = {
      {{"--maint", "/srv/ra"}, std::nullopt, "/srv/ra", false, false, false, true, std::nullopt},
      {{"--maint"}, "C:\\RA\\", "C:\\RA\\", false, false, false, true, std::nullopt},
      // A DIR given wins over RA.
      {{"/srv/ra", "--maint"}, "C:\\RA", "/srv/ra", false, false, false, true, std::nullopt},
      {{"--maint", "--dry-run", "--quiet", "--drop-deleted-users", "--no-backup", "d"}, std::nullopt,
       "d", true, true, true, false, std::nullopt},
      {{"--maint", "--wait-idle", "d"}, std::nullopt, "d", false, false, false, true, 10},
      {{"--maint", "--wait-idle=1", "d"}, std::nullopt, "d", false, false, false, true, 1},
      {{"--maint", "--wait-idle=90", "d"}, std::nullopt, "d", false, false, false, true, 90},
      // After "--" a DIR may start with a dash.
      {{"--maint", "--", "--odd"}, std::nullopt, "--odd", false, false, false, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    GnuCommand command = ParseGnuCommandLine(c.parameters, c.ra);
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kMaint);
    EXPECT_EQ(command.maint.directory, c.directory);
    const batch::MaintenanceOptions& o = command.maint.options;
    EXPECT_EQ(o.dry_run, c.dry_run);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.drop_deleted_users, c.drop_deleted);
    EXPECT_EQ(o.keep_previous, c.keep_previous);
    EXPECT_EQ(o.wait_idle_minutes, c.wait);
  }
}

// A board whose users are listed by the sysop's own command has no
// CONFIG.RA: no DIR, no RA, and the wait needs its semaphore directory.
TEST(GnuCommandLineTest, MaintUserListOptions) {
  // "--users-from" and "--semaphores" take their value after an equals sign or from the next
  // parameter, so in "--users-from -" the dash is the value and not an option. A bare
  // "--wait-idle" still means 10 minutes here.
  struct Case {
    std::vector<std::string> parameters;
    std::optional<std::string> users_from, semaphores;
    std::optional<std::int32_t> wait;
    std::string directory;
  } cases[] = {
      {{"--maint", "--users-from=/srv/bbs/users.txt"}, "/srv/bbs/users.txt", std::nullopt, std::nullopt, ""},
      {{"--maint", "--users-from", "-"}, "-", std::nullopt, std::nullopt, ""},
      {{"--users-from=-", "--maint", "--dry-run", "--quiet", "--no-backup"}, "-", std::nullopt, std::nullopt,
       ""},
      {{"--maint", "--users-from=-", "--wait-idle=5", "--semaphores=/srv/bbs/sem"}, "-", "/srv/bbs/sem", 5, ""},
      {{"--maint", "--users-from=u", "--semaphores", "C:\\SEM", "--wait-idle"}, "u", "C:\\SEM", 10, ""},
      // Beside CONFIG.RA, the directory given wins over its SemPath.
      {{"--maint", "--wait-idle", "--semaphores=/run/bbs", "d"}, std::nullopt, "/run/bbs", 10, "d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    // RA is not wanted, and not taken, with a user list.
    GnuCommand command = ParseGnuCommandLine(c.parameters, "C:\\RA");
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kMaint);
    const batch::MaintenanceOptions& o = command.maint.options;
    EXPECT_EQ(o.users_from, c.users_from);
    EXPECT_EQ(o.semaphores, c.semaphores);
    EXPECT_EQ(o.wait_idle_minutes, c.wait);
    // RA stands in for the directory only where a row has neither a DIR nor a user list. With a
    // list the directory must stay empty although RA is set.
    EXPECT_EQ(command.maint.directory, c.directory.empty() && !c.users_from ? "C:\\RA" : c.directory);
  }
}

TEST(GnuCommandLineTest, ListOptions) {
  // Without options the list is text, in file order, not reversed and without a limit, and the key
  // is empty when no KEY is given. In "--format tsv --sort kbytes --top 3 x" each option uses up
  // the parameter after it, so that only "x" is left to be the key.
  struct Case {
    std::vector<std::string> parameters;
    std::string key;
    ListFormat format;
    ListOrder order;
    bool reverse;
    std::optional<std::int32_t> top;
  } cases[] = {
      {{"--list"}, "", ListFormat::kText, ListOrder::kFile, false, std::nullopt},
      {{"--list", "smi th"}, "smi th", ListFormat::kText, ListOrder::kFile, false, std::nullopt},
      {{"--list", "--format=json", "--sort=time", "--reverse", "--top=10"}, "", ListFormat::kJson,
       ListOrder::kTime, true, 10},
      {{"--list", "--format", "tsv", "--sort", "kbytes", "--top", "3", "x"}, "x", ListFormat::kTsv,
       ListOrder::kKBytes, false, 3},
      {{"--sort=name", "--list", "--format=text"}, "", ListFormat::kText, ListOrder::kName, false,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    GnuCommand command = ParseGnuCommandLine(c.parameters, "C:\\RA");
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kList);
    EXPECT_EQ(command.list.key, c.key);
    EXPECT_EQ(command.list.format, c.format);
    EXPECT_EQ(command.list.order, c.order);
    EXPECT_EQ(command.list.reverse, c.reverse);
    EXPECT_EQ(command.list.top, c.top);
  }
}

// --stale-after lets the wait pass over a crashed node's RABUSY: whole hours,
// and only with the wait it belongs to.
TEST(GnuCommandLineTest, StaleAfterBelongsToTheWait) {
  // Unlike "--wait-idle", this option has no default and takes the next parameter as its value:
  // "--stale-after 1" is one hour, and as the last parameter it is an error. The value 99999999999
  // is larger than an std::int32_t can hold (2147483647) and must be refused, not cut down.
  struct Case {
    std::vector<std::string> parameters;
    // Compared only in rows that are taken, where std::nullopt means the option was not given. In
    // the refused rows it is just a filler.
    std::optional<std::int32_t> hours;
    const char* says;  // "" for a command line that is taken
  } cases[] = {
      {{"--maint", "--wait-idle", "d"}, std::nullopt, ""},
      {{"--maint", "--wait-idle", "--stale-after=24", "d"}, 24, ""},
      {{"--maint", "--stale-after", "1", "--wait-idle=5", "d"}, 1, ""},
      {{"--maint", "--stale-after=24", "d"}, std::nullopt, "'--stale-after' belongs to '--wait-idle'"},
      {{"--maint", "--wait-idle", "--stale-after=0", "d"}, std::nullopt, "whole hours, at least 1: '0'"},
      {{"--maint", "--wait-idle", "--stale-after=-3", "d"}, std::nullopt, "whole hours, at least 1: '-3'"},
      {{"--maint", "--wait-idle", "--stale-after=1.5", "d"}, std::nullopt, "whole hours, at least 1: '1.5'"},
      {{"--maint", "--wait-idle", "--stale-after=", "d"}, std::nullopt, "whole hours, at least 1: ''"},
      {{"--maint", "--wait-idle", "--stale-after=99999999999", "d"}, std::nullopt, "whole hours"},
      {{"--maint", "--wait-idle", "d", "--stale-after"}, std::nullopt, "'--stale-after' takes whole hours"},
      {{"--list", "--stale-after=24"}, std::nullopt, "'--stale-after' belongs to '--maint'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    GnuCommand command = ParseGnuCommandLine(c.parameters, std::nullopt);
    // An empty text marks a row that must be taken. It cannot go through the search below, since
    // an empty text is found in any string.
    if (*c.says == '\0') {
      ASSERT_EQ(command.error, "");
      EXPECT_EQ(command.maint.options.stale_after_hours, c.hours);
    } else {
      // With start position 0, rfind can match only at the very beginning, so this asks whether
      // the message starts with the program's name.
      EXPECT_EQ(command.error.rfind("tillkeep: ", 0), 0u) << command.error;
      EXPECT_NE(command.error.find(c.says), std::string::npos) << command.error;
    }
  }
}

TEST(GnuCommandLineTest, WrongCommandLinesSayWhat) {
  // These rows hold only the telling part of each message, so the rest of its wording may change.
  // A single dash before an unknown letter, as in "-q", is reported as an option and not taken for
  // the DIR, and "--top ten" fails on its value because "ten" is read as the number.
  struct Case {
    std::vector<std::string> parameters;
    // An RA of blanks counts as not set, so "--maint" still needs its DIR. With "--users-from"
    // even a proper RA does not help the wait, which asks for "--semaphores" all the same.
    std::optional<std::string> ra;
    const char* says;
  } cases[] = {
      {{"--maint"}, std::nullopt, "needs DIR"},
      {{"--maint"}, "   ", "needs DIR"},
      {{"--maint", "a", "b"}, std::nullopt, "one DIR, not 'b'"},
      {{"--maint", "--list"}, std::nullopt, "cannot be used together"},
      {{"--maint", "--bogus", "d"}, std::nullopt, "unknown option '--bogus'"},
      {{"--maint", "-q", "d"}, std::nullopt, "unknown option '-q'"},
      {{"--maint", "--dry-run=yes", "d"}, std::nullopt, "takes no value"},
      {{"--maint", "--wait-idle=0", "d"}, std::nullopt, "at least 1"},
      {{"--maint", "--wait-idle=-5", "d"}, std::nullopt, "at least 1"},
      {{"--maint", "--wait-idle=1.5", "d"}, std::nullopt, "whole minutes"},
      {{"--maint", "--wait-idle=99999999999", "d"}, std::nullopt, "whole minutes"},
      {{"--maint", "--top=3", "d"}, std::nullopt, "'--top' belongs to '--list'"},
      {{"--maint", "--users-from=-", "--wait-idle"}, std::nullopt, "needs '--semaphores=DIR'"},
      {{"--maint", "--users-from=-", "--wait-idle=3"}, "C:\\RA", "needs '--semaphores=DIR'"},
      {{"--maint", "--users-from=-", "d"}, std::nullopt, "takes no DIR, not 'd'"},
      {{"--maint", "--users-from="}, std::nullopt, "'--users-from' takes FILE"},
      {{"--maint", "--users-from"}, std::nullopt, "'--users-from' takes FILE"},
      {{"--maint", "--semaphores=s", "d"}, std::nullopt, "'--semaphores' belongs to '--wait-idle'"},
      {{"--maint", "--wait-idle", "--semaphores=  ", "d"}, std::nullopt, "'--semaphores' takes DIR"},
      {{"--list", "--users-from=-"}, std::nullopt, "'--users-from' belongs to '--maint'"},
      {{"--list", "--quiet"}, std::nullopt, "'--quiet' belongs to '--maint'"},
      {{"--list", "--format=xml"}, std::nullopt, "text, tsv or json"},
      {{"--list", "--format"}, std::nullopt, "text, tsv or json"},
      {{"--list", "--sort=size"}, std::nullopt, "name, time or kbytes"},
      {{"--list", "--top=0"}, std::nullopt, "at least 1"},
      {{"--list", "--top", "ten"}, std::nullopt, "at least 1"},
      {{"--list", "a", "b"}, std::nullopt, "one KEY, not 'b'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    GnuCommand command = ParseGnuCommandLine(c.parameters, c.ra);
    EXPECT_EQ(command.error.rfind("tillkeep: ", 0), 0u) << command.error;
    EXPECT_NE(command.error.find(c.says), std::string::npos) << command.error;
  }
}

TEST(GnuCommandLineTest, CheckOptions) {
  // A check needs no directory: without DIR and with RA unset or blank, the directory is empty and
  // there is no error, where "--maint" would report that it needs DIR.
  struct Case {
    std::vector<std::string> parameters;
    std::optional<std::string> ra;
    std::string directory;
    CheckFormat format;
    bool drop_deleted;
  } cases[] = {
      {{"--check"}, std::nullopt, "", CheckFormat::kText, false},
      // Without DIR the check still runs: RA, when set, stands for it.
      {{"--check"}, "C:\\RA\\", "C:\\RA\\", CheckFormat::kText, false},
      {{"--check"}, "  ", "", CheckFormat::kText, false},
      {{"--check", "/srv/ra"}, "C:\\RA", "/srv/ra", CheckFormat::kText, false},
      {{"--format=json", "--check", "--drop-deleted-users", "d"}, std::nullopt, "d", CheckFormat::kJson, true},
      {{"--check", "--format", "text"}, std::nullopt, "", CheckFormat::kText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    // A line the parser takes must also be recognised as a Linux command line, wherever "--check"
    // stands in it.
    EXPECT_TRUE(IsGnuCommandLine(c.parameters));
    GnuCommand command = ParseGnuCommandLine(c.parameters, c.ra);
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kCheck);
    EXPECT_EQ(command.check.directory, c.directory);
    EXPECT_EQ(command.check.format, c.format);
    EXPECT_EQ(command.check.drop_deleted_users, c.drop_deleted);
  }
  // The values an option may take depend on the mode: "--format=tsv" is good for "--list" but
  // refused here, with a message that names the two formats a check has.
  struct Wrong {
    std::vector<std::string> parameters;
    const char* says;
  } wrong[] = {
      {{"--check", "--format=tsv"}, "'--check' takes '--format' text or json"},
      {{"--check", "--sort=time"}, "'--sort' belongs to '--list'"},
      {{"--check", "--dry-run"}, "'--dry-run' belongs to '--maint'"},
      {{"--check", "a", "b"}, "one DIR, not 'b'"},
      {{"--check", "--list"}, "'--check' and '--list' cannot be used together"},
      {{"--maint", "--check"}, "'--maint' and '--check' cannot be used together"},
      {{"--check=yes"}, "takes no value"},
  };
  for (const Wrong& w : wrong) {
    SCOPED_TRACE(Shown(w.parameters));
    GnuCommand command = ParseGnuCommandLine(w.parameters, std::nullopt);
    // Only the fragment is looked for, so a row's text must not be empty: an empty one would be
    // found even when the parser reported nothing.
    EXPECT_NE(command.error.find(w.says), std::string::npos) << command.error;
  }
}

TEST(GnuCommandLineTest, BulletinOptions) {
  // Without options the bulletin is ordered by time and shows 10 places, unlike "--list", which
  // has no limit by default. The path is kept as typed, in DOS or Linux form.
  struct Case {
    std::vector<std::string> parameters;
    bool gnu;
    std::string path;
    BulletinOrder order;
    std::int32_t top;
    // A title that was not given and an empty one are different: "--title=" must give an empty
    // string, while {} in a row stands for std::nullopt, the option left out.
    std::optional<std::string> title, exclude;
  } cases[] = {
      {{"--bulletin=C:\\RA\\TXT\\TOPSAVE"}, true, "C:\\RA\\TXT\\TOPSAVE", BulletinOrder::kTime, 10, {}, {}},
      {{"--bulletin", "/srv/bbs/top"}, true, "/srv/bbs/top", BulletinOrder::kTime, 10, {}, {}},
      {{"--sort=kbytes", "--bulletin=top", "--top", "25", "--title", "Rich", "--exclude=no.txt"}, true, "top",
       BulletinOrder::kKBytes, 25, "Rich", "no.txt"},
      {{"--bulletin=top", "--sort=time", "--top=999", "--title="}, true, "top", BulletinOrder::kTime, 999, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Shown(c.parameters));
    EXPECT_EQ(IsGnuCommandLine(c.parameters), c.gnu);
    GnuCommand command = ParseGnuCommandLine(c.parameters, std::nullopt);
    ASSERT_EQ(command.error, "");
    EXPECT_EQ(command.mode, GnuCommand::Mode::kBulletin);
    EXPECT_EQ(command.bulletin.path, c.path);
    EXPECT_EQ(command.bulletin.order, c.order);
    EXPECT_EQ(command.bulletin.top, c.top);
    EXPECT_EQ(command.bulletin.title, c.title);
    EXPECT_EQ(command.bulletin.exclude, c.exclude);
  }

  // PATH has to end in a name, so a trailing slash, a bare drive such as "C:" and ".." are refused
  // just like a missing value. The limits are narrower than for a list: "--sort=name" is not
  // accepted, and the number of places goes from 1 to 999, so that 1000 fails where 999 is taken
  // above.
  struct Wrong {
    std::vector<std::string> parameters;
    const char* says;
  } wrong[] = {
      {{"--bulletin"}, "'--bulletin' takes PATH"},
      {{"--bulletin=/srv/bbs/"}, "'--bulletin' takes PATH"},
      {{"--bulletin=C:"}, "'--bulletin' takes PATH"},
      {{"--bulletin=.."}, "'--bulletin' takes PATH"},
      {{"--bulletin=top", "--maint"}, "'--bulletin' cannot be used with '--maint'"},
      {{"--list", "--bulletin=top"}, "'--bulletin' cannot be used with"},
      {{"--bulletin=top", "extra"}, "takes no operand, not 'extra'"},
      {{"--bulletin=top", "--sort=name"}, "'--sort' of '--bulletin' takes time or kbytes"},
      {{"--bulletin=top", "--top=1000"}, "at most 999"},
      {{"--bulletin=top", "--top=0"}, "at least 1"},
      {{"--bulletin=top", "--format=json"}, "'--format' belongs to '--list'"},
      {{"--bulletin=top", "--reverse"}, "'--reverse' belongs to '--list'"},
      {{"--bulletin=top", "--dry-run"}, "'--dry-run' belongs to '--maint'"},
      {{"--bulletin=top", "--exclude"}, "'--exclude' takes FILE"},
      {{"--bulletin=top", "--title"}, "'--title' takes TEXT"},
      {{"--list", "--title=x"}, "'--title' belongs to '--bulletin'"},
      {{"--maint", "--exclude=x", "d"}, "'--exclude' belongs to '--bulletin'"},
  };
  for (const Wrong& c : wrong) {
    SCOPED_TRACE(Shown(c.parameters));
    // With RA set, the row that adds "--maint" does not lack a directory, so its error has to be
    // about the two modes used together.
    GnuCommand command = ParseGnuCommandLine(c.parameters, "C:\\RA");
    EXPECT_EQ(command.error.rfind("tillkeep: ", 0), 0u) << command.error;
    EXPECT_NE(command.error.find(c.says), std::string::npos) << command.error;
  }
}

}  // namespace
}  // namespace tillkeep
