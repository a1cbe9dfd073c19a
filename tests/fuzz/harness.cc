/*
 * Cuts one input into files, captures what a run prints and compares the records it leaves. A
 * harness calls LayOut first, which empties the current directory, then runs its code and reads
 * the files back. A broken rule leaves through Check as an exception, so the harness stops there.
 */
#include "fuzz/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace {

constexpr Harness kHarnesses[] = {
    {"posting_run", PostingRunInput},
    {"journal_replay", JournalReplayInput},
    {"maintenance", MaintenanceInput},
    {"limits_file", LimitsFileInput},
};

}  // namespace

std::span<const Harness> Harnesses() { return kHarnesses; }

const Harness* HarnessNamed(std::string_view name) {
  for (const Harness& harness : kHarnesses)
    if (harness.name == name) return &harness;
  return nullptr;
}

void Check(bool holds, const char* rule) {
  if (!holds) throw RuleBroken(rule);
}

std::vector<std::string> DirectoryNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::optional<std::string>> LayOut(std::string_view input,
                                               const std::vector<std::string>& names) {
  for (const std::string& name : DirectoryNames()) std::filesystem::remove_all(name);
  std::vector<std::optional<std::string>> files(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With three names and an input of "x" and one break, the first file holds "x", the second is
    // written empty and the third stays absent.
    const std::size_t end = input.find(kFileBreak);
    std::string bytes(input.substr(0, end));
    std::ofstream(names[i], std::ios::binary) << bytes;
    files[i] = std::move(bytes);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + kFileBreak.size());
  }
  return files;
}

std::optional<std::string> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CapturedOutput::CapturedOutput() {
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  buffer_ = memfd_create("fuzz-output", MFD_CLOEXEC);
  dup2(buffer_, STDOUT_FILENO);
}

CapturedOutput::~CapturedOutput() {
  // Text still in stdio's buffer must go out before the descriptor is switched back, or it would
  // reach the real output.
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  close(buffer_);
}

std::string CapturedOutput::Text() {
  std::fflush(stdout);
  std::string text;
  char chunk[4096];
  ssize_t n;
  off_t at = 0;
  // pread keeps its own offset, so the position stdout writes at stays put and later output
  // follows on.
  while ((n = pread(buffer_, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

// The views point into `bytes`, which must outlive them; `size` must be above 0 for the loop to
// end.
std::vector<std::string_view> WholeRecords(std::string_view bytes, std::size_t size) {
  std::vector<std::string_view> records;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) records.push_back(bytes.substr(at, size));
  return records;
}

bool IsSubsequence(const std::vector<std::string_view>& part,
                   const std::vector<std::string_view>& whole) {
  // Taking the earliest match leaves the most of `whole` for later records; a record twice in
  // `part` needs two copies there.
  std::size_t next = 0;
  for (std::string_view record : part) {
    while (next < whole.size() && whole[next] != record) ++next;
    if (next == whole.size()) return false;
    ++next;
  }
  return true;
}

}  // namespace fuzz
