#pragma once

// The fuzz harnesses: each takes one input, lays it out as the files of a
// board in the current directory (a private scratch directory), runs one part
// of the programs over them and checks the rules that part documents. The
// same entry points run under libFuzzer (fuzz_entry.cc, -DTILLKEEP_FUZZ=ON)
// and, in every build, over the seed corpus (replay_test.cc).
//
// An input holds several files, one after another, each ended by kFileBreak;
// the files a harness takes are named in its table, and a file the input does
// not reach is absent.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline constexpr std::string_view kFileBreak = "\xF7\xF7\xF7\xF7";

struct Harness {
  std::string_view name;
  void (*run)(std::string_view input);
};
std::span<const Harness> Harnesses();
const Harness* HarnessNamed(std::string_view name);

void PostingRunInput(std::string_view input);
void JournalReplayInput(std::string_view input);
void MaintenanceInput(std::string_view input);
void LimitsFileInput(std::string_view input);

// A documented rule that a run broke.
class RuleBroken : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};
void Check(bool holds, const char* rule);

// Empties the current directory, then writes the files of `input` under
// `names`, in order; the contents of the files written, nullopt for those
// the input did not reach.
std::vector<std::optional<std::string>> LayOut(std::string_view input,
                                               const std::vector<std::string>& names);
std::optional<std::string> FileBytes(const std::string& name);
// The names in the current directory.
std::vector<std::string> DirectoryNames();

// Standard output goes to a buffer while it lives.
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  // What was written so far.
  std::string Text();

 private:
  int saved_ = -1;
  int buffer_ = -1;
};

// `bytes` taken as whole records of `size` bytes (a trailing piece left out).
std::vector<std::string_view> WholeRecords(std::string_view bytes, std::size_t size);
// True when `part` is `whole` with some records left out, the rest in order.
bool IsSubsequence(const std::vector<std::string_view>& part,
                   const std::vector<std::string_view>& whole);

}  // namespace fuzz
