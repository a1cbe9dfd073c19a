/*
 * Forks a child that takes the writer lock, steered by two pipes: a byte on ready reports the lock
 * held, and closing release_ ends the child's read, so it leaves the block and exits.
 */
#include "support/other_writer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "door/writer_lock.h"

namespace testing_support {

OtherWriter::OtherWriter() {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) {
    ADD_FAILURE() << "no pipe for the other writer";
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    // With its own copy open, the child's read would never see end of file.
    close(release[1]);
    {
      door::WriterLock lock([](std::string_view) {});
      if (write(ready[1], "r", 1) != 1) _exit(2);
      char byte;
      while (read(release[0], &byte, 1) > 0) {
      }
    }
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  release_ = release[1];
  char byte;
  if (child_ < 0 || read(ready[0], &byte, 1) != 1) ADD_FAILURE() << "the other writer did not take the lock";
  close(ready[0]);
}

OtherWriter::~OtherWriter() { Release(); }

void OtherWriter::Release() {
  if (release_ >= 0) close(release_);
  release_ = -1;
  if (child_ > 0) waitpid(child_, nullptr, 0);
  child_ = -1;
}

}  // namespace testing_support
