/*
 * Reads lines from files and appends text to them through descriptors, with a buffer on each side.
 * ReadLine consumes buffer_ from next_ and has Fill fetch the next piece when it runs out, so
 * lines may span pieces; at_end_ then holds the end until Rewind. Write gathers text that Flush
 * hands to WriteAll. A writer's owner must call Close to learn of a failed last write.
 */
#include "common/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/dos_path.h"
#include "common/error.h"
#include "common/signals.h"

namespace common {

namespace {

// Reads fetch, and pending writes gather, up to this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr char kCtrlZ = 26;

}  // namespace

TextReader TextReader::Open(std::string_view name) {
  FileDescriptor fd = OpenFile(HostPath(name), O_RDONLY, 0, name, false);
  RefuseDirectory(fd, name);
  return TextReader(std::move(fd), name);
}

TextReader TextReader::Over(const FileDescriptor& fd, std::string_view name) {
  FileDescriptor own(fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
  if (!own.IsOpen()) ThrowSystemError(errno, name);
  TextReader reader(std::move(own), name);
  // The duplicate shares its file offset with `fd`, so this rewind and every later read also move
  // the caller's position.
  reader.Rewind();
  return reader;
}

TextReader TextReader::StandardInput(std::string_view name) {
  // A copy of the descriptor: closing the reader leaves standard input open,
  // so no later open is handed descriptor 0.
  FileDescriptor fd(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!fd.IsOpen()) ThrowSystemError(errno, name);
  RefuseDirectory(fd, name);
  return TextReader(std::move(fd), name);
}

// Makes at least one unread byte available; false at the physical end.
bool TextReader::Fill() {
  if (next_ < buffer_.size()) return true;
  if (at_end_) return false;
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
  // With a limit of 70000 and full reads, the requests are 65536, 4464 and then 0 bytes. A request
  // of 0 skips read and leaves n at 0, which counts as the end.
  const auto want = static_cast<std::size_t>(
      std::min<std::int64_t>(kChunkBytes, std::max<std::int64_t>(limit_ - bytes_read_, 0)));
  buffer_.resize(want);
  ssize_t n = 0;
  while (want > 0 && (n = read(fd_.Get(), buffer_.data(), buffer_.size())) < 0 && errno == EINTR)
    LeaveIfAsked();
  if (n < 0) {
    // The resize left filler bytes here that a later Fill would take for unread text.
    buffer_.clear();
    ThrowSystemError(errno, name_);
  }
  buffer_.resize(static_cast<std::size_t>(n));
  bytes_read_ += n;
  next_ = 0;
  if (n == 0) at_end_ = true;
  return n > 0;
}

bool TextReader::ReadLine(std::string& line) {
  line.clear();
  cut_ = false;
  if (!Fill()) return false;
  if (buffer_[next_] == kCtrlZ) {
    at_end_ = true;
    // Fill looks at unread bytes before at_end_, so the rest must go too.
    buffer_.clear();
    next_ = 0;
    return false;
  }
  while (Fill()) {
    const char* begin = buffer_.data() + next_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = begin;
    while (stop < end && *stop != '\r' && *stop != '\n' && *stop != kCtrlZ) ++stop;
    auto run = static_cast<std::size_t>(stop - begin);
    // line never exceeds the maximum, so the subtraction cannot wrap. Of a 300-byte run 255 bytes
    // are kept, yet next_ passes all 300.
    if (run > kMaxLineLength - line.size()) cut_ = true;
    line.append(begin, std::min(run, kMaxLineLength - line.size()));
    next_ += run;
    if (stop == end) continue;  // the line goes on in the next piece
    if (*stop == kCtrlZ) return true;  // the next call ends the file
    ++next_;
    // The LF may be the first byte of the next piece, so Fill must run before buffer_ is indexed.
    if (*stop == '\r' && Fill() && buffer_[next_] == '\n') ++next_;
    return true;
  }
  return true;
}

std::int64_t TextReader::Size() const {
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
  return SizeOf(fd_, name_);
}

void TextReader::Rewind() {
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
  if (lseek(fd_.Get(), 0, SEEK_SET) != 0) ThrowSystemError(errno, name_);
  buffer_.clear();
  next_ = 0;
  at_end_ = false;
  // limit_ stays in force and is counted from the start again.
  bytes_read_ = 0;
}

void TextReader::Close() { fd_.Close(name_, false); }

TextWriter TextWriter::Append(std::string_view name) {
  FileDescriptor fd = OpenFile(HostPath(name), O_WRONLY | O_APPEND | O_CREAT, 0666, name, true);
  return TextWriter(std::move(fd), name);
}

TextWriter& TextWriter::operator=(TextWriter&& other) noexcept {
  if (this != &other) {
    TextWriter old(std::move(*this));  // writes what it has pending as it goes
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
    buffer_ = std::exchange(other.buffer_, {});
  }
  return *this;
}

TextWriter::~TextWriter() {
  if (!fd_.IsOpen()) return;
  // An exception leaving a destructor would end the program.
  try {
    Flush();
  } catch (...) {
  }
}

void TextWriter::Write(std::string_view text) {
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
  buffer_.append(text);
  if (buffer_.size() >= kChunkBytes) Flush();
}

void TextWriter::Flush() {
  if (!fd_.IsOpen()) ThrowError(kFileNotOpen, name_);
  // Emptied before writing: if WriteAll throws, the destructor does not write the same bytes a
  // second time.
  std::string pending = std::move(buffer_);
  buffer_.clear();
  WriteAll(fd_, pending.data(), pending.size(), name_);
}

void TextWriter::Close() {
  Flush();
  fd_.Close(name_, true);
}

}  // namespace common
