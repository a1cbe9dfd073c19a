#pragma once

// Helpers shared by the test binaries: a scratch directory that the test runs
// in, whole-file reads and writes, and running a built program.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// Makes a fresh temporary directory, changes into it, and on destruction
// changes back and removes it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// A record as the bytes of its file; records one after the other.
template <typename Record>
  requires std::is_trivially_copyable_v<Record>
std::string BytesOf(const Record& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
template <typename Record>
std::string BytesOf(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& record : records) bytes += BytesOf(record);
  return bytes;
}

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// `size` bytes of a pattern that differs with `seed`.
std::string PatternBytes(std::size_t size, unsigned seed);

// A record of N raw bytes, for file tests that are not about a layout.
template <std::size_t N>
using RawRecord = std::array<char, N>;
template <std::size_t N>
RawRecord<N> RawRecordOf(std::string_view bytes) {
  RawRecord<N> record{};
  bytes.copy(record.data(), N);
  return record;
}
template <std::size_t N>
std::string BytesOf(const RawRecord<N>& record) {
  return std::string(record.data(), N);
}

// The code of the RuntimeError that `action` raises, 0 when none.
int ErrorCodeOf(const std::function<void()>& action);

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs `program` with `args` in the current directory, with `env` entries
// ("NAME=value") added to the environment, standard input from /dev/null.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args = {},
                     const std::vector<std::string>& env = {});

}  // namespace testing_support
