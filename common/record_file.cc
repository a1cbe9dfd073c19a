/*
 * Reads and writes whole records at a current position, keeping one buffer for reading ahead and
 * one for gathering writes. A record's byte offset is its number times the record size, and the
 * tracked file size already counts writes still in memory. Operations that go to the file first
 * hand the gathered writes to the system, so they see earlier records in place. Operations that
 * change the file around the read buffer empty it, while a single-record write patches it instead.
 */
#include "common/record_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/dos_path.h"
#include "common/error.h"

namespace common {

namespace {

// Sequential reads fetch, and pending writes gather, up to this many bytes.
constexpr std::size_t kChunkBytes = 64 * 1024;

}  // namespace

RecordStore RecordStore::Open(std::string_view name, std::size_t record_size, Access access) {
  const bool writing = access != Access::kReadOnly;
  FileDescriptor fd =
      OpenFile(HostPath(name), writing ? O_RDWR : O_RDONLY, 0, name, writing);
  // Opening a directory read-only succeeds on Linux, so it has to be turned away here and not by
  // the open.
  RefuseDirectory(fd, name);
  State state;
  // Measured before the descriptor is moved into the state.
  state.size = SizeOf(fd, name);
  state.fd = std::move(fd);
  state.name = std::string(name);
  state.record_size = record_size;
  state.access = access;
  return RecordStore(std::move(state));
}

RecordStore RecordStore::Create(std::string_view name, std::size_t record_size) {
  State state;
  // The size keeps its default of 0 and the access its default of read-write, which is right for a
  // file that O_EXCL guarantees is new.
  state.fd = OpenFile(HostPath(name), O_RDWR | O_CREAT | O_EXCL, 0666, name, true);
  state.name = std::string(name);
  state.record_size = record_size;
  return RecordStore(std::move(state));
}

RecordStore& RecordStore::operator=(RecordStore&& other) noexcept {
  if (this != &other) {
    RecordStore old(std::move(*this));  // writes what it has pending as it goes
    state_ = std::move(other.state_);
  }
  return *this;
}

// Whatever Write accepted is written, as it would have been without the
// buffer; only the report of a failure is lost.
RecordStore::~RecordStore() {
  if (!state_.fd.IsOpen()) return;
  // An exception that left a destructor would end the program.
  try {
    FlushWrites();
  } catch (...) {
  }
}

void RecordStore::CheckOpen() const {
  if (!state_.fd.IsOpen()) ThrowError(kFileNotOpen, state_.name);
}

void RecordStore::CheckWritable() const {
  CheckOpen();
  if (state_.access == Access::kReadOnly) ThrowError(kAccessDenied, state_.name);
}

void RecordStore::DropReadAhead() {
  state_.read_buffer.clear();
  state_.read_offset = 0;
}

std::int32_t RecordStore::Count() const {
  // Rounds down, so 250 bytes of 100-byte records count as 2. The cap keeps the result within the
  // 32-bit record numbers.
  std::int64_t count = state_.size / static_cast<std::int64_t>(state_.record_size);
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
}

void RecordStore::Seek(std::int32_t record) {
  CheckOpen();
  FlushWrites();
  // Beyond the last record there is nothing to read and nowhere to write
  // without leaving a hole.
  if (record < 0 || record > Count()) ThrowError(kDiskReadError, state_.name);
  state_.position = record;
  DropReadAhead();
}

void RecordStore::Read(void* record) {
  CheckOpen();
  FlushWrites();
  State& s = state_;
  const auto size = static_cast<std::int64_t>(s.record_size);
  const std::int64_t offset = static_cast<std::int64_t>(s.position) * size;
  if (offset + size > s.size) ThrowError(kDiskReadError, s.name);
  // An emptied buffer can never match, because it ends where it starts.
  bool cached = offset >= s.read_offset &&
                offset + size <= s.read_offset + static_cast<std::int64_t>(s.read_buffer.size());
  if (!cached) {
    // A run of reads in order fetches ahead; a read after a jump fetches only
    // its own record, so reading here and there stays cheap.
    std::size_t want = s.record_size;
    // With 100-byte records a read in order asks for 65500 bytes, which is 655 whole records; a
    // record larger than the chunk is fetched alone. A seek leaves read_next as it is, so seeking
    // to the very next record still reads ahead.
    if (offset == s.read_next)
      want = std::max<std::size_t>(s.record_size, kChunkBytes / s.record_size * s.record_size);
    s.read_buffer.resize(want);
    std::size_t got = ReadAt(s.fd, s.read_buffer.data(), want, offset, s.name);
    s.read_buffer.resize(got);
    s.read_offset = offset;
    // A short result is normal near the end of the file as long as one whole record came. Less
    // than that means the file shrank after it was measured; the buffer is emptied so that no
    // later read takes the fragment for data.
    if (got < s.record_size) {
      s.read_buffer.clear();
      ThrowError(kDiskReadError, s.name);
    }
  }
  std::memcpy(record, s.read_buffer.data() + (offset - s.read_offset), s.record_size);
  s.read_next = offset + size;
  ++s.position;
}

void RecordStore::ReadRun(void* records, std::size_t count) {
  CheckOpen();
  FlushWrites();
  DropReadAhead();
  State& s = state_;
  const auto bytes = static_cast<std::int64_t>(count * s.record_size);
  const std::int64_t offset = static_cast<std::int64_t>(s.position) * static_cast<std::int64_t>(s.record_size);
  // The position moves only after the whole run has arrived, so a failed read leaves it where it
  // was.
  if (offset + bytes > s.size ||
      ReadAt(s.fd, static_cast<char*>(records), static_cast<std::size_t>(bytes), offset, s.name) !=
          static_cast<std::size_t>(bytes))
    ThrowError(kDiskReadError, s.name);
  s.position += static_cast<std::int32_t>(count);
  s.read_next = offset + bytes;
}

void RecordStore::Write(const void* record) {
  CheckWritable();
  State& s = state_;
  const auto size = static_cast<std::int64_t>(s.record_size);
  const std::int64_t offset = static_cast<std::int64_t>(s.position) * size;
  // Only a record that starts exactly where the gathered run ends may join it, since the run goes
  // out as one write at one offset.
  bool follows = !s.write_buffer.empty() &&
                 offset == s.write_offset + static_cast<std::int64_t>(s.write_buffer.size());
  if (!follows || s.write_buffer.size() + s.record_size > kChunkBytes) {
    FlushWrites();
    s.write_offset = offset;
  }
  const char* bytes = static_cast<const char*>(record);
  s.write_buffer.append(bytes, s.record_size);
  // The read-ahead must show what was written.
  std::int64_t read_end = s.read_offset + static_cast<std::int64_t>(s.read_buffer.size());
  // Copies just the overlap of the record and the read buffer. If the buffer ends at byte 250 and
  // a 100-byte record is written at 200, only its first 50 bytes are copied.
  std::int64_t from = std::max(offset, s.read_offset);
  std::int64_t to = std::min(offset + size, read_end);
  if (from < to)
    std::memcpy(s.read_buffer.data() + (from - s.read_offset), bytes + (from - offset),
                static_cast<std::size_t>(to - from));
  // Overwriting inside the file leaves the size alone; an append, or a write over a trailing
  // piece, extends it.
  s.size = std::max(s.size, offset + size);
  ++s.position;
}

void RecordStore::FlushWrites() {
  if (state_.write_buffer.empty()) return;
  std::string pending = std::move(state_.write_buffer);
  // Emptied before the write, so bytes whose write throws are not sent again by a later flush or
  // by the destructor.
  state_.write_buffer.clear();
  WriteAt(state_.fd, pending.data(), pending.size(), state_.write_offset, state_.name);
}

void RecordStore::WriteRun(const void* records, std::size_t count) {
  CheckWritable();
  // Gathered records are older than this run and must reach the file first, or they could
  // overwrite it later.
  FlushWrites();
  DropReadAhead();
  State& s = state_;
  const auto bytes = static_cast<std::int64_t>(count * s.record_size);
  const std::int64_t offset = static_cast<std::int64_t>(s.position) * static_cast<std::int64_t>(s.record_size);
  WriteAt(s.fd, static_cast<const char*>(records), static_cast<std::size_t>(bytes), offset, s.name);
  s.size = std::max(s.size, offset + bytes);
  s.position += static_cast<std::int32_t>(count);
}

void RecordStore::StartWriteback(std::int32_t first, std::int32_t count) {
  CheckWritable();
  FlushWrites();
  const auto size = static_cast<std::int64_t>(state_.record_size);
  common::StartWriteback(state_.fd, first * size, count * size, state_.name);
}

void RecordStore::Truncate(std::int64_t bytes) {
  CheckWritable();
  // Records still gathered would otherwise be written after the cut and could make the file grow
  // again.
  FlushWrites();
  if (ftruncate(state_.fd.Get(), static_cast<off_t>(bytes)) != 0)
    ThrowSystemError(errno, state_.name, true);
  state_.size = bytes;
  DropReadAhead();
  // A position past the new end would let the next write leave a hole.
  if (state_.position > Count()) state_.position = Count();
}

void RecordStore::Refresh() {
  CheckOpen();
  FlushWrites();
  state_.size = SizeOf(state_.fd, state_.name);
  DropReadAhead();
  // The next read counts as in order only at offset 0; anywhere else it fetches a single record
  // before reading ahead resumes.
  state_.read_next = 0;
  if (state_.position > Count()) state_.position = Count();
}

void RecordStore::Flush() {
  CheckOpen();
  FlushWrites();
}

void RecordStore::Sync() {
  // fsync covers only what the system already has, so the gathered records go out first.
  Flush();
  SyncFile(state_.fd, state_.name);
}

void RecordStore::Close() {
  CheckOpen();
  // Flushed while the descriptor is still open, and here a failure reaches the caller, unlike in
  // the destructor.
  FlushWrites();
  state_.fd.Close(state_.name, true);
}

}  // namespace common
