#pragma once

// Where the maintenance run's log may lie. Its name comes from DEPOSIT.CFG,
// and whoever can write the door's directory can put a DEPOSIT.CFG of their
// own there. A name that only the running user (or root) can have set is the
// sysop's choice: the log may lie anywhere that user may write (C:\RA\ of a
// board under DOS emulation, /var/log/...). A name that someone else may have
// set keeps the log in the door's directory, so that it cannot make the run
// append to a file of the running user elsewhere. Every open of the log is
// safe besides (common/safe_open.h): no other user's link, nothing but a
// regular file.

#include <string_view>

namespace door {

// RuntimeError 5 on the log's name when the log may not lie where it names.
// Called before the log is created or written.
void CheckLogPlace(std::string_view log_name);

}  // namespace door
