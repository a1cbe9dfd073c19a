#pragma once

// The writer lock held by another program: a child process that takes it in
// the current directory. A program takes the lock once, so a test that needs
// "another writer" cannot hold it itself.

#include <sys/types.h>

namespace testing_support {

class OtherWriter {
 public:
  // Returns once the child holds the lock.
  OtherWriter();
  // Releases the lock (the child ends) unless Release did.
  ~OtherWriter();
  OtherWriter(const OtherWriter&) = delete;
  OtherWriter& operator=(const OtherWriter&) = delete;

  // Ends the child, and with it the lock; returns once it has ended.
  void Release();

 private:
  pid_t child_ = -1;
  int release_ = -1;  // the child ends when this closes
};

}  // namespace testing_support
