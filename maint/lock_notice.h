#pragma once

#include "common/writer_lock.h"

namespace console {
class Console;
}

namespace maint {

// The writer lock's waiting message, shown on the editor's screen at the
// cursor as soon as it is given.
common::LockWaitNotice ScreenLockNotice(console::Console& con);

}  // namespace maint
