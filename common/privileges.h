#pragma once

// Who the programs run as. The door's directory usually belongs to the door's
// own user, and the sysop runs the tools as root (cron, sudo). Root in that
// directory would create files the door cannot change and follow whatever
// the door's user planted there with root's rights, so a program started as
// root in a directory that another user owns becomes that user, as a careful
// log rotator rotates as the owner of the logs: the directory's owner, with
// the owner's primary group (the directory's group only where the owner is a
// member of it: a board's group is no grant of another group's rights), no
// supplementary groups, for good (root cannot be taken back). A directory of
// root's that others may change is refused outright: whoever may rename its
// entries could hand root any file under any name. Called by each main
// before any file is opened.

namespace common {

// Nothing happens unless the program runs as root. In a directory of root's
// that group or others may write, and where the switch cannot be made in
// full, it raises RuntimeError 5 on the directory: the program never goes on
// as root there.
void RunAsDirectoryOwner();

}  // namespace common
