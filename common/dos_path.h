#pragma once

// DOS names and paths on the host. The data files are addressed the DOS way,
// by bare names in the current directory ("DEPOSIT.DAT" or "deposit.dat") and
// by DOS paths read from the board's files ("C:\RA\MSGBASE\"):
// - a bare name is found in the current directory without regard to ASCII
//   case, an exact match winning over a case-folded one; a file that is
//   created gets the name as the code spells it;
// - in a path "\" and "/" both separate directories and each component is
//   found without regard to case; a drive prefix "X:" maps to the directory
//   named by the environment variable TILLKEEP_DRIVE_X, or, with no such
//   variable, is dropped and the rest is taken from "/".
// Every operation is checked: a failure raises RuntimeError with the DOS
// number (common/error.h).

#include <optional>
#include <string>
#include <string_view>

#include "common/file_descriptor.h"

namespace common {

// The host path of a DOS name or path. A component that does not exist keeps
// the spelling given (so a file about to be created gets that name).
std::string HostPath(std::string_view name);

// The line that follows a message about a DOS name or path, so that the
// sysop sees where on the host it was looked for: two blanks, then
// «Host path tried: /srv/dos/RA/CONFIG.RA (C: is TILLKEEP_DRIVE_C=/srv/dos)»,
// the path made absolute against the current directory and, for a drive
// letter, the variable that maps it with its value, or that it is not set.
// "" for a bare name (it lies in the current directory) and for a name that
// is an absolute host path already (the message shows it), unless `always`:
// for a message that names no path of its own. Code page 437, as every
// console line, so that no byte of the host's text reaches the terminal as a
// control character.
std::string HostPathNote(std::string_view name, bool always = false);
// The host `path` (relative to the current directory, or absolute) made
// absolute, without resolving its links: as the sysop would type it.
std::string AbsoluteHostPath(std::string_view path);
// The absolute directory, links resolved as far as it exists, that holds
// the host `path`: the one a service's sandbox must let the run write.
std::string RealDirectoryOf(const std::string& path);

// Find-first over the host directory: "*" and "?" match without regard to
// case; true only for a regular file; any failure gives false. Only the first
// 128 characters of the name are used.
bool FileExists(std::string_view wanted);
// FileExists over the whole name: for a host path given on the command line,
// which DOS's 128 characters never limited.
bool FileExistsWhole(std::string_view wanted);

// The match of find-first, for a caller that reads a directory itself: "*"
// matches any run of characters, "?" any one character, both without regard
// to case; "NAME.*" also matches "NAME" with no extension, as DOS did.
bool WildcardMatch(std::string_view pattern, std::string_view name);

void EraseFile(std::string_view name);
// As on DOS, a rename never replaces a file: an existing `to` is error 5.
void RenameFile(std::string_view from, std::string_view to);
// EraseFile, then a sync of the directory, so that the erasure reaches the
// disk before anything done after it.
void EraseFileDurably(std::string_view name);

// EraseFileDurably, only while `name` still holds the file `identity`: a
// file that another program moved to the name meanwhile stays. False when
// the name held another file or none.
bool EraseFileIfSame(std::string_view name, FileIdentity identity);

// Host path pieces that the other units of the file layer share.
// The directory that holds `path` ("" for the current directory).
std::string DirectoryOf(const std::string& path);
std::string JoinPath(const std::string& directory, std::string_view name);
// The entry of `directory` spelled like `name` without regard to case: the
// exact spelling when it exists, else the first folded match in byte order
// (so the choice does not depend on the order of the directory), else none.
std::optional<std::string> FindEntry(const std::string& directory, std::string_view name);
// The same in the directory open on `directory` (an O_PATH descriptor
// serves): a stale temporary file of a run that stopped, say.
std::optional<std::string> FindEntryAt(int directory, std::string_view name);

}  // namespace common
