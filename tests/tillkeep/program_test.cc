// The built tillkeep on the paths that need no terminal.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dos_path.h"
#include "common/error.h"
#include "door/config_file.h"
#include "support/test_support.h"


namespace tillkeep {
namespace {

using testing_support::RunProgram;

TEST(TillkeepProgramTest, UsageTextForAWrongSingleParameter) {
  testing_support::ScratchDir dir;
  const std::string usage =
      "Invalid Usage.\n"
      "USAGE:   TILLKEEP D:\\RA\\ /MAINT\n"
      "   If no parameters are specified, the editor will be run.\n"
      "   To run the maintenance (clean up the files) please\n"
      "   specify the path to CONFIG.RA and then use the /MAINT parameter.\n"
      "\n"
      "Example:   TILLKEEP C:\\RA\\ /MAINT\n";
  for (const char* parameter : {"/MAINT", "C:\\RA\\", "/MONOX", ""}) {
    auto result = RunProgram(TILLKEEP_PATH, {parameter});
    EXPECT_EQ(result.exit_code, 0) << parameter;
    EXPECT_EQ(result.out, usage) << parameter;
    EXPECT_EQ(result.err, "") << parameter;
  }
  // The usage text needs no DEPOSIT.DAT and makes none.
  EXPECT_FALSE(std::filesystem::exists("DEPOSIT.DAT"));
}

TEST(TillkeepProgramTest, BatchRunStoppedEarlyHasNoBanner) {
  testing_support::ScratchDir dir;
  auto result = RunProgram(TILLKEEP_PATH, {"/MONO", "/maint"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "ERROR.  DEPOSIT.CFG not found in current directory!\n");
}

// Out of memory is DOS's heap overflow, reported like any run-time error,
// never an abort: a sorted list of 700,000 accounts under a 96 MB address
// space.
TEST(TillkeepProgramTest, OutOfMemoryIsARuntimeError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit gives";
#endif
  testing_support::ScratchDir dir;
  // Sorted, each of four million accounts costs a key and a record number:
  // more than the limit holds.
  testing_support::WriteFileBytes("DEPOSIT.DAT", "");
  ASSERT_EQ(truncate("DEPOSIT.DAT", off_t{151} * 4'000'000), 0);
  std::string command = std::string("ulimit -v 98304 && exec '") + TILLKEEP_PATH +
                        "' --list --sort=name >/dev/null";
  auto result = RunProgram("/bin/sh", {"-c", command});
  EXPECT_EQ(result.exit_code, 203);
  EXPECT_EQ(result.err, "Runtime error 203: heap overflow\n");
}

// A DOSBox board: the door's directory is the current one, drive C: is
// dos/c below it, and CONFIG.RA, USERS.BBS and the log are in C:\RA\.
class DosBoxBoard {
 public:
  DosBoxBoard() : here_(std::filesystem::current_path().string()) {
    std::filesystem::create_directories("dos/c/RA");
    std::string board(6331, '\0');
    const std::string message_base = "C:\\RA\\";
    board[995] = static_cast<char>(message_base.size());
    board.replace(996, message_base.size(), message_base);
    testing_support::WriteFileBytes("dos/c/RA/CONFIG.RA", board);
    std::string user(1016, '\0');
    user[0] = 5;
    user.replace(1, 5, "Sysop");
    testing_support::WriteFileBytes("dos/c/RA/USERS.BBS", user);
    door::ConfigRecord config = door::DefaultConfig();
    config.LogFileName.Set("C:\\RA\\DEPOSIT.LOG");
    testing_support::WriteFileBytes("DEPOSIT.CFG", testing_support::BytesOf(config));
    for (const char* name : {"DEPOSIT.DAT", "DEPOSIT.MSG", "BANKBOOK.DAT"}) testing_support::WriteFileBytes(name, "");
  }

  const std::string& Here() const { return here_; }
  std::string Drive() const { return here_ + "/dos/c"; }

  // "tillkeep --maint DIR" with only `env` of the drive variables and RA.
  testing_support::RunResult Maint(const std::string& directory, const std::vector<std::string>& env,
                                   const std::vector<std::string>& wrapper = {}) const {
    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {"/usr/bin/env", "-u", "RA", "-u", "TILLKEEP_DRIVE_C"});
    args.insert(args.end(), env.begin(), env.end());
    args.insert(args.end(), {TILLKEEP_PATH, "--maint", directory});
    const std::string program = args.front();
    args.erase(args.begin());
    return RunProgram(program, args);
  }

 private:
  std::string here_;
};

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sysop's first mistakes with the drive variable: each message says
// where on the host the run looked, and what the variable was.
TEST(TillkeepProgramTest, ADriveMappedWrongNamesTheHostPathAndTheVariable) {
  testing_support::ScratchDir dir;
  DosBoxBoard board;
  // One level too high: C: is taken to be dos/, not dos/c/.
  const std::string too_high = board.Here() + "/dos";
  auto run = board.Maint("C:\\RA", {"TILLKEEP_DRIVE_C=" + too_high});
  EXPECT_EQ(run.exit_code, 11) << run.err;
  const std::vector<std::string> lines = LinesOf(run.out);
  ASSERT_GE(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0], "ERROR.  Could not find C:\\RA\\CONFIG.RA.");
  EXPECT_EQ(lines[1], "  Host path tried: " + too_high + "/RA/CONFIG.RA (C: is TILLKEEP_DRIVE_C=" + too_high + ")");

  // Not set: DIR is given as a host path, but the log that DEPOSIT.CFG
  // names on drive C: is looked for from the root.
  unsetenv("TILLKEEP_DRIVE_C");
  if (std::filesystem::exists(common::HostPath("C:\\RA")))
    GTEST_SKIP() << "this host has a /RA, which drive C: reaches unmapped";
  run = board.Maint(board.Drive() + "/RA", {});
  EXPECT_EQ(run.exit_code, common::kPathNotFound) << run.err;
  EXPECT_EQ(run.err,
            "Runtime error 3: path not found: C:\\RA\\DEPOSIT.LOG\n"
            "  Host path tried: /RA/DEPOSIT.LOG (C: is /, as TILLKEEP_DRIVE_C is not set)\n");

  // Mapped right, the run goes through.
  run = board.Maint("C:\\RA", {"TILLKEEP_DRIVE_C=" + board.Drive()});
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(std::filesystem::exists("dos/c/RA/DEPOSIT.LOG"));
}

// A service's sandbox makes every directory it was not given read-only: the
// error names the directory the run was to write. The test makes one
// read-only by a bind mount in a mount namespace of the run's own, which
// needs root or user namespaces; where neither is had, it is skipped.
TEST(TillkeepProgramTest, AReadOnlyDirectoryIsNamedForTheSandbox) {
  testing_support::ScratchDir dir;
  DosBoxBoard board;
  const std::string kMountReadOnly =
      "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && cd \"$(pwd -P)\" && exec \"$@\"";
  // The wrapper that runs a command with the directory read-only; it goes
  // to the current directory again, which may be the one just covered.
  std::vector<std::string> read_only;
  for (const char* flags : {"-m", "-rm"}) {
    std::filesystem::create_directories("probe");
    const auto probe = RunProgram("/usr/bin/unshare", {flags, "/bin/sh", "-c", kMountReadOnly, "probe",
                                                       "/bin/sh", "-c", "exec 2>/dev/null; ! true >probe/x"});
    if (probe.exit_code == 0 && !std::filesystem::exists("probe/x")) {
      read_only = {"/usr/bin/unshare", flags, "/bin/sh", "-c", kMountReadOnly};
      break;
    }
  }
  std::filesystem::remove_all("probe");
  if (read_only.empty()) GTEST_SKIP() << "no mount namespace to make a directory read-only in";
  const std::string kDenied =
      "Runtime error 5: access denied (read-only file system; a systemd unit's ReadWritePaths must include ";
  const std::string drive = "TILLKEEP_DRIVE_C=" + board.Drive();

  // The log's directory, on drive C:.
  std::vector<std::string> wrapper = read_only;
  wrapper.push_back(board.Drive() + "/RA");
  auto run = board.Maint("C:\\RA", {drive}, wrapper);
  EXPECT_EQ(run.exit_code, common::kAccessDenied) << run.err;
  EXPECT_EQ(run.err, kDenied + board.Drive() + "/RA): C:\\RA\\DEPOSIT.LOG\n"
                     "  Host path tried: " + board.Drive() + "/RA/DEPOSIT.LOG (C: is " + drive + ")\n");
  EXPECT_FALSE(std::filesystem::exists("dos/c/RA/DEPOSIT.LOG"));

  // The door's own directory, whose files are rewritten. The drive lies
  // within it, and the run opens its log first: without a log the door's
  // files are the first to be written.
  door::ConfigRecord config = door::DefaultConfig();
  config.LogFileName.Set("");
  testing_support::WriteFileBytes("DEPOSIT.CFG", testing_support::BytesOf(config));
  wrapper = read_only;
  wrapper.push_back(board.Here());
  run = board.Maint("C:\\RA", {drive}, wrapper);
  EXPECT_EQ(run.exit_code, common::kAccessDenied) << run.err;
  EXPECT_EQ(run.err.rfind(kDenied + board.Here() + "): ", 0), 0u) << run.err;
  EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
}

}  // namespace
}  // namespace tillkeep

