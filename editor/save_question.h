#pragma once

// The editor's writes as the sysop meets them: the save question of a form,
// and what the screen shows while a write waits for the file's other openers
// or when it gives up on them.

#include <functional>
#include <string_view>

#include "door/writer_lock.h"

namespace console {
class Console;
}

namespace editor {

// The waiting messages of the writer lock and of a door file's other
// openers, shown on the editor's screen at the cursor as soon as they are
// given.
door::LockWaitNotice ScreenLockNotice(console::Console& con);

// The save question of a form: asks `question` at (column, row) and, on Y,
// runs `save`. When another program keeps the file open past the limit
// (RuntimeError 32), nothing has been written: the screen says so and the
// question is asked again, the sysop's changes still in memory. False when
// the answer is N.
bool SaveWhenAnswered(console::Console& con, int column, int row, std::string_view question,
                      const std::function<void()>& save);

// Runs `change` (a delete, an append); when another program keeps the file
// open past the limit nothing has changed, and the screen says so, starting
// with `what` («Not deleted»). False then.
bool ChangeUnlessHeldOpen(console::Console& con, std::string_view what, const std::function<void()>& change);

}  // namespace editor
