#pragma once

// Opening a file in a directory that a less trusted user can write. That user
// can plant a symbolic link to any file of the system under any name the
// programs use, or a FIFO or a device, and swap one for the other at any
// moment. So every open here:
// - follows a symbolic link (on the way or at the end) only when the link
//   belongs to the running user or to root, as the kernel's protected-links
//   rule does in shared directories; the walk is made component by component
//   on directory descriptors, so no link can be swapped in between the check
//   and the use;
// - creates a file exclusively, never through a link of another user, and
//   never writable by others whatever the umask;
// - is non-blocking and accepts nothing but a regular file, so a FIFO or a
//   device is a clear error at once instead of a program that hangs.
// A refusal is RuntimeError 5 naming the file; nothing has been changed then.

#include <string>
#include <string_view>
#include <utility>

#include "common/file_descriptor.h"

struct stat;

namespace common {

enum class Creation {
  kExisting,       // the file must exist
  kNew,            // the file must not exist (any entry of that name is error 5)
  kExistingOrNew,  // an existing file, else a new one
};

// Opens the host `path` with the access flags of open(2) (O_RDONLY, O_WRONLY
// or O_RDWR, and O_APPEND); `mode` is that of a new file, less the umask and
// less others' write. `name` is the DOS name for reports. The descriptor is
// close-on-exec and blocking again once it is known to be a regular file.
FileDescriptor SafeOpen(const std::string& path, int flags, Creation creation, unsigned mode,
                        std::string_view name, bool writing);

// The directory that holds a file and the file's entry in it, found by the
// same walk: trusted links, the last one included, are followed to where the
// file really lies; the entry is not a link when it is looked at (or is
// missing). For a replacement, which writes its new file beside the entry and
// renames it over the entry within that directory.
class DirectoryEntry {
 public:
  DirectoryEntry() = default;
  DirectoryEntry(FileDescriptor directory, std::string entry)
      : directory_(std::move(directory)), entry_(std::move(entry)) {}

  // An O_PATH descriptor of the directory, for the *at() calls.
  int Directory() const { return directory_.Get(); }
  const std::string& Entry() const { return entry_; }

 private:
  FileDescriptor directory_;
  std::string entry_;
};

DirectoryEntry ResolveEntry(const std::string& path, std::string_view name);

// What TextWriter::Append (SafeOpen for appending, an existing file or a new
// one) would meet at `path`, found without opening or creating anything: it
// throws the error that open would throw for what can be seen beforehand (a
// missing directory on the way, an entry that is no regular file, no right to
// create the file or to write it, a read-only file system), and returns when
// the open would be let in. For a dry run, which stops where the real run
// would and changes nothing.
void CheckAppendable(const std::string& path, std::string_view name);

// Whether a symbolic link that belongs to `owner` may be followed.
bool TrustedLinkOwner(unsigned owner);

// Whether nobody but the running user (or root) can create, remove or rename
// entries of the directory that `directory` describes: it is theirs and
// neither its group nor others may write it. Only then does a file's owner
// there say who put it at its name.
bool OnlyUsChange(const struct stat& directory);
// The same for the current directory, the door's.
bool OnlyUsChangeHere();

}  // namespace common
