#pragma once

// Text files, read by lines or appended to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"

namespace common {

// A text file read by lines: CR, CR LF and a lone LF end a line; Ctrl-Z ends
// the file wherever it stands, and so does the physical end, with or without
// a line end; only the first 255 characters of a line are kept.
class TextReader {
 public:
  static TextReader Open(std::string_view name);
  // Reads, from its start, the file that `fd` is open on, through a
  // duplicate of it: the same open file, not a second open.
  static TextReader Over(const FileDescriptor& fd, std::string_view name);
  // Standard input, read as a stream (it may be a pipe): Size and Rewind do
  // not apply. `name` names it in a report.
  static TextReader StandardInput(std::string_view name);

  // The longest line kept; the rest of a longer one is skipped.
  static constexpr std::size_t kMaxLineLength = 255;

  // False at the end of the file.
  bool ReadLine(std::string& line);
  // The last line read went on past kMaxLineLength.
  bool LineCut() const { return cut_; }
  void Close();
  // The file's size as it stands now.
  std::int64_t Size() const;
  // Reads no byte at or past `bytes`: the file ends there for this reader (a
  // claimed posting file may grow behind the claim).
  void LimitTo(std::int64_t bytes) { limit_ = bytes; }
  // Back to the first line, for another pass over the same bytes.
  void Rewind();

 private:
  TextReader(FileDescriptor fd, std::string_view name) : fd_(std::move(fd)), name_(name) {}
  bool Fill();
  FileDescriptor fd_;
  std::string name_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool at_end_ = false;
  bool cut_ = false;
  std::int64_t bytes_read_ = 0;
  std::int64_t limit_ = INT64_MAX;
};

// A text file opened for appending (created when missing). Writes are
// buffered; Flush and Close write them, and a failure raises RuntimeError.
class TextWriter {
 public:
  static TextWriter Append(std::string_view name);
  TextWriter(TextWriter&& other) noexcept = default;
  TextWriter& operator=(TextWriter&& other) noexcept;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  // Writes what is pending and closes without reporting; call Close to have
  // a failure reported.
  ~TextWriter();

  // The bytes as given: the caller adds its own line ends.
  void Write(std::string_view text);
  void Flush();
  void Close();

 private:
  TextWriter(FileDescriptor fd, std::string_view name) : fd_(std::move(fd)), name_(name) {}
  FileDescriptor fd_;
  std::string name_;
  std::string buffer_;
};

}  // namespace common
