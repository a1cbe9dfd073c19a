#pragma once

// Waiting for what another program (or a thread standing in for one) does,
// instead of sleeping for a span hoped to be long enough. Every wait here
// ends at the event; the one time limit, kHangGuard, only turns a hang into
// a failure and is far past anything a loaded machine takes.
//
//   FileAppearance claim(".", "THEBANK.WRK");   // before the act
//   std::thread run(...);
//   ASSERT_TRUE(claim.Wait());

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

inline constexpr std::chrono::seconds kHangGuard{30};

// Asks `ready` again and again (every millisecond) until it holds; false
// when kHangGuard passed first. For states that no descriptor reports, such
// as a process's entries in /proc.
bool WaitUntil(const std::function<bool()>& ready);

// The name `name` appearing in `folder`, made or renamed there. Made before
// the act that makes the file, so the event cannot be missed.
class FileAppearance {
 public:
  FileAppearance(std::filesystem::path folder, std::string name);
  ~FileAppearance();
  FileAppearance(const FileAppearance&) = delete;
  FileAppearance& operator=(const FileAppearance&) = delete;

  // True once the name exists (at once when it already does); false when
  // kHangGuard passed first.
  bool Wait();

 private:
  std::filesystem::path path_;
  int fd_;
};

}  // namespace testing_support
