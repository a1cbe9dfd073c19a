#pragma once

// The platform file layer. The data files are addressed the DOS way, by bare
// names in the current directory ("DEPOSIT.DAT" or "deposit.dat") and by DOS
// paths read from the board's files ("C:\RA\MSGBASE\"); this layer maps them
// onto the host:
// - a bare name is found in the current directory without regard to ASCII
//   case, an exact match winning over a case-folded one; a file that is
//   created gets the name as the code spells it;
// - in a path "\" and "/" both separate directories and each component is
//   found without regard to case; a drive prefix "X:" maps to the directory
//   named by the environment variable TILLKEEP_DRIVE_X, or, with no such
//   variable, is dropped and the rest is taken from "/".
// Every operation is checked: a failure raises RuntimeError with the DOS
// number (common/error.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace common {

// The host path of a DOS name or path. A component that does not exist keeps
// the spelling given (so a file about to be created gets that name).
std::string HostPath(std::string_view name);

// Find-first over the host directory: "*" and "?" match without regard to
// case; true only for a regular file; any failure gives false. Only the first
// 128 characters of the name are used.
bool FileExists(std::string_view wanted);
// FileExists over the whole name: for a host path given on the command line,
// which DOS's 128 characters never limited.
bool FileExistsWhole(std::string_view wanted);

void EraseFile(std::string_view name);
// As on DOS, a rename never replaces a file: an existing `to` is error 5.
void RenameFile(std::string_view from, std::string_view to);
// EraseFile, then a sync of the directory, so that the erasure reaches the
// disk before anything done after it.
void EraseFileDurably(std::string_view name);

// A text file opened for appending (created when missing). Writes are
// buffered; Flush and Close write them, and a failure raises RuntimeError.
class TextWriter {
 public:
  static TextWriter Append(std::string_view name);
  TextWriter(TextWriter&& other) noexcept;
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
  TextWriter() = default;
  int fd_ = -1;
  std::string name_;
  std::string buffer_;
};

enum class Access { kReadOnly, kReadWrite };

// A record to write in place: its record number and its bytes.
struct PlacedRecord {
  std::int32_t record = 0;
  const void* bytes = nullptr;
};

// A fixed-record file: no header, count = size / record size, a trailing
// piece shorter than a record is not a record and an append writes over it.
// Reads in order are read ahead and writes in order are gathered; a seek, a
// read after writes, and Close write what is pending, and a write is seen at
// once by every later read, however reads, writes and seeks interleave. A
// seek also drops what was read ahead, so a record read after a seek is read
// from the file as it stands, with what the door may have written meanwhile.
class RecordFile {
 public:
  // Opens an existing file (a missing one is error 2).
  static RecordFile Open(std::string_view name, std::size_t record_size,
                         Access access = Access::kReadWrite);
  // Creates the file, emptying one of that name.
  static RecordFile Create(std::string_view name, std::size_t record_size);

  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&& other) noexcept;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  // Writes what is pending and closes without reporting; call Close to have a
  // failure reported.
  ~RecordFile();

  std::int32_t Count() const;
  std::int32_t Position() const;
  // 0 to Count; any other record number is error 100.
  void Seek(std::int32_t record);
  // Reads the whole record at the position and moves to the next one; a
  // record that cannot be read whole is error 100.
  void Read(void* record);
  // Writes a whole record at the position (at Count, an append) and moves to
  // the next one.
  void Write(const void* record);
  // Writes `count` records that lie wholly within the file, record_at(i)
  // giving the i-th, through a shared mapping of the file: a page fault for
  // each page written instead of a system call for each record, and the pages
  // reach the disk as the file's own on the next Sync. False, with nothing
  // written, where the file cannot be mapped or has holes (a write into
  // memory would have to allocate their blocks); Seek and Write do it then.
  // A page that cannot be read or written meanwhile (a disk error, a full disk
  // on a file system that copies on write, the file cut by another program)
  // is error 101.
  bool WriteMapped(std::size_t count, const std::function<PlacedRecord(std::size_t)>& record_at);
  // The file's size in bytes, a trailing piece included.
  std::int64_t ByteSize() const;
  // Cuts the file to `bytes` bytes.
  void Truncate(std::int64_t bytes);
  void Flush();
  // Flush, then fsync.
  void Sync();
  void Close();
  const std::string& Name() const { return name_; }

  // A pointer is passed on as the record's address, never written as itself.
  template <class Record>
    requires(!std::is_pointer_v<Record>)
  void Read(Record& record) { Read(static_cast<void*>(&record)); }
  template <class Record>
    requires(!std::is_pointer_v<Record> && !std::is_array_v<Record>)
  void Write(const Record& record) { Write(static_cast<const void*>(&record)); }

 private:
  RecordFile(int fd, std::string name, std::size_t record_size, std::int64_t size,
             Access access);
  void CheckOpen() const;
  void FlushWrites();
  void DiscardOnClose() noexcept;

  int fd_ = -1;
  std::string name_;
  std::size_t record_size_ = 0;
  std::int64_t size_ = 0;      // bytes in the file, pending writes included
  std::int32_t position_ = 0;  // record number
  Access access_ = Access::kReadWrite;
  // Read-ahead: a copy of the file's bytes from read_offset_, kept equal to
  // the file by every Write.
  std::string read_buffer_;
  std::int64_t read_offset_ = 0;
  std::int64_t read_next_ = 0;  // where a read in order would go on
  // Write-behind: one run of whole records due at write_offset_.
  std::string write_buffer_;
  std::int64_t write_offset_ = 0;
};

// The rewrite of a data file through a temporary file. The temporary file is
// created fresh beside the target (a stale one is removed, the new one created
// exclusively and never through a symbolic link); Commit flushes and syncs it
// and renames it over the target in one atomic step, then syncs the
// directory, so at no moment is the target missing. Destroyed without Commit,
// it removes the temporary file and leaves the target as it was.
class ReplacementFile {
 public:
  static ReplacementFile Create(std::string_view temp_name, std::string_view target_name,
                                std::size_t record_size);
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  void Write(const void* record);
  template <class Record>
    requires(!std::is_pointer_v<Record> && !std::is_array_v<Record>)
  void Write(const Record& record) { Write(static_cast<const void*>(&record)); }
  void Commit();

 private:
  ReplacementFile() = default;
  void FlushBuffer();
  void Abandon() noexcept;
  int fd_ = -1;
  std::string temp_path_;
  std::string target_path_;
  std::string temp_name_;
  std::string target_name_;
  std::size_t record_size_ = 0;
  std::string buffer_;
  std::int64_t written_ = 0;      // bytes in the file
  std::int64_t written_back_ = 0;  // of which sent on to the disk
  bool committed_ = false;
};

// A text file read by lines: CR, CR LF and a lone LF end a line; Ctrl-Z ends
// the file wherever it stands, and so does the physical end, with or without
// a line end; only the first 255 characters of a line are kept.
class TextReader {
 public:
  static TextReader Open(std::string_view name);
  TextReader(TextReader&& other) noexcept;
  TextReader& operator=(TextReader&& other) noexcept;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // False at the end of the file.
  bool ReadLine(std::string& line);
  void Close();
  // The bytes read from the file so far, read ahead included: after the end,
  // the file as it stood then (a claimed posting file may grow behind it).
  std::int64_t BytesRead() const { return bytes_read_; }

 private:
  TextReader() = default;
  bool Fill();
  int fd_ = -1;
  std::string name_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool at_end_ = false;
  std::int64_t bytes_read_ = 0;
};

}  // namespace common
