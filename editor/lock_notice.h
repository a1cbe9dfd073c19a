#pragma once

#include "door/writer_lock.h"

namespace console {
class Console;
}

namespace editor {

// The writer lock's waiting message, shown on the editor's screen at the
// cursor as soon as it is given.
door::LockWaitNotice ScreenLockNotice(console::Console& con);

}  // namespace editor
