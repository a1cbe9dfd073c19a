/*
 * Adapts a console to the lock's notice callback; con must outlive it.
 */
#include "maint/lock_notice.h"

#include "console/console.h"

namespace maint {

common::LockWaitNotice ScreenLockNotice(console::Console& con) {
  return [&con](std::string_view message) {
    con.WriteLine(message);
    con.Present();
  };
}

}  // namespace maint
