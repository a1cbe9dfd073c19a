/*
 * Wraps a console reference in a callback, so the console must outlive it.
 */
#include "editor/lock_notice.h"

#include "console/console.h"

namespace editor {

door::LockWaitNotice ScreenLockNotice(console::Console& con) {
  return [&con](std::string_view message) {
    con.WriteLine(message);
    con.Present();
  };
}

}  // namespace editor
