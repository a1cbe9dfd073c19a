// The programs as a sysop installs them on Linux: the manual pages render
// cleanly, and the install and the Debian package hold the programs, their
// pages, the documents those name, the nightly-run examples, the changelog
// and the copyright file; the package passes lintian.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ship_support.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDir;
using ship_testing::OnPath;
using ship_testing::RunWithEnv;

const char* const kPages[] = {"tillkeep.1", "tillpost.1"};

TEST(ManPageTest, RendersWithoutWarnings) {
  if (!OnPath("groff")) GTEST_SKIP() << "groff is not installed";
  for (const char* page : kPages) {
    const std::string path = std::string(TILLKEEP_MAN_DIR) + "/" + page;
    SCOPED_TRACE(path);
    const std::string text = testing_support::ReadFileBytes(path);
    EXPECT_NE(text.find(std::string("tillkeep ") + TILLKEEP_VERSION), std::string::npos)
        << "the build fills in the version";
    EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left unfilled";
    // Both the ASCII and the UTF-8 device: a glyph one of them lacks warns.
    for (const char* locale : {"C", "C.UTF-8"}) {
      for (const char* device : {"-Tascii", "-Tutf8"}) {
        SCOPED_TRACE(std::string(locale) + " " + device);
        RunResult groff = RunWithEnv({"LC_ALL=" + std::string(locale)}, "groff",
                                     {"-man", "-t", "-ww", "-z", device, path});
        EXPECT_EQ(groff.exit_code, 0);
        EXPECT_EQ(groff.err, "");
      }
      if (OnPath("man")) {
        RunResult man = RunWithEnv({"LC_ALL=" + std::string(locale), "MANWIDTH=80", "MANPAGER=cat",
                                    "PAGER=cat"},
                                   "man", {"--warnings", "-l", path});
        EXPECT_EQ(man.exit_code, 0);
        EXPECT_EQ(man.err, "");
        EXPECT_NE(man.out.find("SYNOPSIS"), std::string::npos);
      }
    }
  }
}

// The documents of docs/ that the manual pages send the reader to.
std::vector<std::string> DocumentsThePagesName() {
  std::vector<std::string> documents;
  const std::string kPlace = "/usr/share/doc/tillkeep/";
  for (const char* page : kPages) {
    std::string text = testing_support::ReadFileBytes(std::string(TILLKEEP_MAN_DIR) + "/" + page);
    std::erase(text, '\\');  // roff's "\-" is a hyphen in the path
    for (std::size_t at = text.find(kPlace); at != std::string::npos; at = text.find(kPlace, at + 1)) {
      std::size_t end = at + kPlace.size();
      while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
      if (text.compare(end, 3, ".md") != 0) continue;
      documents.push_back("share/doc/tillkeep/" + text.substr(at + kPlace.size(), end + 3 - at - kPlace.size()));
    }
  }
  return documents;
}

std::vector<std::string> InstalledFiles() {
  std::vector<std::string> files = {
      "bin/tillpost",
      "share/man/man1/tillkeep.1.gz",
      "share/man/man1/tillpost.1.gz",
      "share/doc/tillkeep/examples/tillkeep-maint.crontab",
      "share/doc/tillkeep/examples/tillkeep-maint.service",
      "share/doc/tillkeep/examples/tillkeep-maint.timer",
      "share/doc/tillkeep/examples/tillpost.path",
      "share/doc/tillkeep/examples/tillpost.service",
      "share/doc/tillkeep/examples/tillkeep.logrotate",
      "share/doc/tillkeep/changelog.gz",
      "share/doc/tillkeep/copyright",
  };
  files.push_back("bin/tillkeep");
  const std::vector<std::string> documents = DocumentsThePagesName();
  EXPECT_GE(documents.size(), 4u);
  files.insert(files.end(), documents.begin(), documents.end());
  return files;
}

// The Debian package of the build tree, made in `dir`; empty when it could
// not be made (a failed expectation says why).
fs::path BuildPackage(const fs::path& dir) {
  RunResult cpack = RunProgram(TILLKEEP_CPACK, {"-G", "DEB", "--config",
                                                std::string(TILLKEEP_BUILD_DIR) + "/CPackConfig.cmake",
                                                "-B", (dir / "package").string()});
  EXPECT_EQ(cpack.exit_code, 0) << cpack.out << cpack.err;
  fs::path deb;
  if (fs::is_directory(dir / "package")) {
    for (const auto& entry : fs::directory_iterator(dir / "package"))
      if (entry.path().extension() == ".deb") deb = entry.path();
  }
  EXPECT_FALSE(deb.empty()) << cpack.out;
  return deb;
}

// One test for both, since the install and the packaging share the build
// tree's install scripts.
TEST(InstallTest, InstallAndDebianPackageHoldTheProgramsAndPages) {
  ScratchDir dir;
  RunResult install = RunProgram(TILLKEEP_CMAKE, {"--install", TILLKEEP_BUILD_DIR, "--prefix",
                                                  (dir.path() / "usr").string()});
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
  for (const std::string& file : InstalledFiles()) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "usr" / file)) << file;
  }
  EXPECT_EQ(fs::status(dir.path() / "usr/bin/tillpost").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);

  if (!OnPath("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not installed";
  const fs::path deb = BuildPackage(dir.path());
  ASSERT_FALSE(deb.empty());
  EXPECT_EQ(deb.filename().string().rfind(std::string("tillkeep_") + TILLKEEP_VERSION + "_", 0), 0u)
      << deb;

  RunResult contents = RunWithEnv({}, "dpkg-deb", {"--contents", deb.string()});
  ASSERT_EQ(contents.exit_code, 0);
  for (const std::string& file : InstalledFiles()) {
    EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file;
  }
  RunResult version = RunWithEnv({}, "dpkg-deb", {"--field", deb.string(), "Version"});
  EXPECT_EQ(version.out, std::string(TILLKEEP_VERSION) + "\n");
}

TEST(InstallTest, ThePackagePassesLintian) {
  if (TILLKEEP_SANITIZED) GTEST_SKIP() << "the sanitizer build is not hardened; lintian checks the plain one";
  if (!OnPath("lintian")) GTEST_SKIP() << "lintian is not installed";
  ScratchDir dir;
  const fs::path deb = BuildPackage(dir.path());
  ASSERT_FALSE(deb.empty());
  // Errors, warnings and pedantic tags of any kind, and the hardening ones,
  // which lintian files among its notes.
  RunResult lintian = RunWithEnv({}, "lintian", {"--pedantic", "--display-info", deb.string()});
  std::istringstream tags(lintian.out);
  for (std::string tag; std::getline(tags, tag);) {
    const bool note = tag.rfind("I: ", 0) == 0;
    EXPECT_TRUE(note && tag.find("hardening") == std::string::npos) << tag;
  }
  EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
}

// A new version needs its changelog entry: the package's changelog opens
// with the version being built.
TEST(InstallTest, TheChangelogOpensWithThisVersion) {
  const std::string changelog = testing_support::ReadFileBytes(TILLKEEP_SOURCE_DIR "/cmake/changelog");
  EXPECT_EQ(ship_testing::FirstLine(changelog).rfind(std::string("tillkeep (") + TILLKEEP_VERSION + ") ", 0),
            0u)
      << ship_testing::FirstLine(changelog);
}

// The README's quick start names every package that scripts/setup installs,
// so that a sysop who installs by hand misses none.
TEST(InstallTest, TheQuickStartNamesEveryPackageOfTheSetup) {
  const std::string setup = testing_support::ReadFileBytes(TILLKEEP_SOURCE_DIR "/scripts/setup");
  const std::string readme = testing_support::ReadFileBytes(TILLKEEP_SOURCE_DIR "/README.md");
  const std::size_t start = readme.find("## Quick start");
  ASSERT_NE(start, std::string::npos);
  const std::string quick_start = readme.substr(start, readme.find("\n## ", start + 1) - start);
  const std::size_t list = setup.find("packages=(");
  ASSERT_NE(list, std::string::npos);
  std::istringstream lines(setup.substr(list + 10, setup.find("\n)", list) - list - 10));
  int packages = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    for (std::string package; words >> package; ++packages)
      EXPECT_NE(quick_start.find(" " + package), std::string::npos) << package;
  }
  EXPECT_GE(packages, 10);
}

}  // namespace
