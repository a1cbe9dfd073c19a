#include "door/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error.h"
#include "common/dos_path.h"
#include "common/file_descriptor.h"

namespace door {

void CreateOwnerOnlyFile(std::string_view name) {
  std::string path = common::HostPath(name);
  common::FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.IsOpen()) common::ThrowSystemError(errno, name, true);
  // The creation mode is ignored for a file that existed already.
  if (fchmod(fd.Get(), 0600) != 0) common::ThrowSystemError(errno, name, true);
  fd.Close(name, true);
}

}  // namespace door
