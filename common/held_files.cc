#include "common/held_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/error.h"

namespace common {

namespace {

// A program holds one or two files at a time; the programs run on one thread.
std::vector<FileIdentity>& Held() {
  static std::vector<FileIdentity> held;
  return held;
}

}  // namespace

void HoldFile(FileIdentity file) { Held().push_back(file); }

void LetGoOfFile(FileIdentity file) {
  auto& held = Held();
  if (auto it = std::find(held.begin(), held.end(), file); it != held.end()) held.erase(it);
}

void RefuseIfHeld(FileIdentity file, std::string_view name) {
  const auto& held = Held();
  if (std::find(held.begin(), held.end(), file) != held.end())
    throw RuntimeError(kInternalError, "internal error (a second open of a file the program holds leased)",
                       std::string(name));
}

}  // namespace common
