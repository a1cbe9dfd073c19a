#pragma once

namespace console {

// One key from the keyboard outside the full-screen view, without echo: for
// the questions the program asks on the plain terminal before the view
// starts. Gives the key's code page 437 byte (13 for Enter, 8 for Backspace,
// 27 for Esc and for any cursor or function key, whose sequence is swallowed;
// a typed character code page 437 lacks is skipped), or -1 once standard
// input has ended. On a terminal the modes are changed for the one read only
// and put back after it, also when a signal ends the wait: SIGINT, SIGTERM
// and SIGHUP throw common::Interrupted then, as in the full-screen view.
int ReadPlainKey();

}  // namespace console
