/*
 * Creates an empty file with mode 0600 from the start, rather than narrowing it afterwards, and
 * closes it at once; whoever fills it opens it again.
 */
#include "door/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error.h"
#include "common/dos_path.h"
#include "common/file_descriptor.h"
#include "common/safe_open.h"

namespace door {

void CreateOwnerOnlyFile(std::string_view name) {
  // The umask can only narrow 0600.
  common::FileDescriptor fd(
      common::SafeOpen(common::HostPath(name), O_WRONLY, common::Creation::kNew, 0600, name, true));
  fd.Close(name, true);
}

}  // namespace door
