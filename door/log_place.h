#pragma once

// Where the maintenance run's log may lie. Its name comes from DEPOSIT.CFG,
// and whoever can create or rename entries in the door's directory can put
// there a DEPOSIT.CFG of their own, or move any file to that name, one of the
// running user's included: a file's owner says who wrote it only where
// nobody else can change the directory. So the log may lie anywhere the
// running user may write (C:\RA\ of a board under DOS emulation,
// /var/log/...) only when the door's directory is changed by the running
// user alone and the DEPOSIT.CFG that was read is theirs (or root's) and
// writable by nobody else; otherwise it must lie in the door's directory,
// where the run cannot be made to append to a file of the running user
// elsewhere. Every open of the log is safe besides (common/safe_open.h): no
// other user's link, nothing but a regular file.

#include <string_view>

struct stat;

namespace door {

// RuntimeError 5 on the log's name when the log may not lie where it names.
// `config` is the fstat of the descriptor DEPOSIT.CFG was read through.
// Called before the log is created or written.
void CheckLogPlace(std::string_view log_name, const struct stat& config);

}  // namespace door
