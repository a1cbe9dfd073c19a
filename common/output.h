#pragma once

#include <string_view>

namespace common {

// A plain console line of the batch tools (and of tillkeep outside its
// full-screen view): the code page 437 text as UTF-8, then a line end, on
// standard output. The write is checked; a failure raises RuntimeError.
void WriteOutputLine(std::string_view cp437_text = {});
// A line already in UTF-8 (pieces the caller converted, joined by its own
// separators, a tab say), then a line end.
void WriteOutputUtf8Line(std::string_view utf8_text);
// The same without the line end (a prompt that waits for its answer).
void WriteOutputText(std::string_view cp437_text);
// Standard output is buffered (a terminal sees each line at once); main calls
// this before it exits so that a failed final write is reported too.
void FlushOutput();

}  // namespace common
