#pragma once

// Who the programs run as. The door's directory usually belongs to the door's
// own user, and the sysop runs the tools as root (cron, sudo). Root in that
// directory would create files the door cannot change and follow whatever
// the door's user planted there with root's rights, so a program started as
// root in a directory that another user owns becomes that user, as a careful
// log rotator rotates as the owner of the logs: the directory's owner, the
// directory's group, no supplementary groups, for good (root cannot be taken
// back). Called by each main before any file is opened.

namespace common {

// Nothing happens unless the program runs as root and the current directory
// belongs to another user. A switch that cannot be made, or made only in
// part, is RuntimeError 5 on the directory: the program never goes on as root
// there.
void RunAsDirectoryOwner();

}  // namespace common
