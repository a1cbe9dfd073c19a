/*
 * Turns DOS names into host paths and looks up, tests, erases and renames files by them. HostPath
 * walks a name one component at a time; FindEntry answers each with an exact look first, then a
 * case-folded read of the directory through PickEntry. The existence tests, the erasing functions
 * and RenameFile all build on the path it returns. FindFirst turns failures into false, whereas
 * erasing and renaming throw, passing on the name the caller gave. Nothing is cached: drive
 * variables and directories are read afresh at each call.
 */
#include "common/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cp437.h"
#include "common/error.h"
#include "common/file_descriptor.h"
#include "common/text.h"

namespace common {

namespace {

// Find-first took a name or pattern of at most this many characters.
constexpr std::size_t kMaxFindLength = 128;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A drive prefix "X:".
bool HasDrive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

// lstat does not follow links, so a link whose target is gone still counts as an entry that
// occupies the name.
bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || UpperChar(pattern[p]) == UpperChar(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" takes one more character and matching resumes behind it.
      // "D*.DAT" on "D.X.DAT" first tries the dot at index 1, fails at "X", and succeeds from the
      // dot at index 3. Earlier stars need no second try, as the last one can absorb whatever they
      // would have.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  if (p == pattern.size()) return true;
  // The name is used up but pattern is left. "DEPOSIT.*" accepts "DEPOSIT" here, since ".*"
  // remains and the name has no dot; "A.B.*" does not accept "A.B".
  return pattern.substr(p) == ".*" && name.find('.') == std::string_view::npos;
}

namespace {

// stat follows links, so a link to a regular file counts, while a directory, a device or a link
// without a target does not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FindFirst(std::string_view wanted) {
  try {
    std::size_t split = 0;  // where the file part starts
    // The colon of a drive ends the directory part too: "C:*.DAT" splits at 2 into "C:" and
    // "*.DAT", and "C:\RA\*.DAT" splits at 6.
    for (std::size_t i = 0; i < wanted.size(); ++i)
      if (IsSeparator(wanted[i]) || (i == 1 && wanted[i] == ':')) split = i + 1;
    std::string_view pattern = wanted.substr(split);
    // A name that ends in a separator or is just a drive names no file.
    if (pattern.empty()) return false;
    if (pattern.find_first_of("*?") == std::string_view::npos) return IsRegularFile(HostPath(wanted));
    std::string directory = split == 0 ? std::string() : HostPath(wanted.substr(0, split));
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
      std::string_view candidate = entry->d_name;
      // A wildcard does not reach the host's hidden files.
      if (candidate.front() == '.' && pattern.front() != '.') continue;
      if (WildcardMatch(pattern, candidate) && IsRegularFile(JoinPath(directory, candidate))) {
        found = true;
        break;
      }
    }
    closedir(dir);
    return found;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

namespace {

// Reads `dir` to its end, or to the exact spelling, and closes it.
std::optional<std::string> PickEntry(DIR* dir, std::string_view name) {
  // Holds the smallest folded match so far in byte order. Of "deposit.dat" and "Deposit.dat" the
  // second wins, as "D" sorts before "d", whichever readdir returns first.
  std::optional<std::string> best;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == name) {
      best = std::string(candidate);
      break;
    }
    if (FoldedEqual(candidate, name) && (!best || candidate < *best)) best = std::string(candidate);
  }
  closedir(dir);
  return best;
}

}  // namespace

std::optional<std::string> FindEntry(const std::string& directory, std::string_view name) {
  // The exact spelling is the common case, and a look costs less than a read
  // of a large directory.
  if (EntryExists(JoinPath(directory, name))) return std::string(name);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return std::nullopt;
  return PickEntry(dir, name);
}

std::optional<std::string> FindEntryAt(int directory, std::string_view name) {
  // Opening "." gives a readable descriptor with its own read position, so the caller's descriptor
  // is neither moved nor closed, and one opened with O_PATH will do.
  FileDescriptor fd(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) ThrowSystemError(errno, name, true);
  DIR* dir = fdopendir(fd.Get());
  if (dir == nullptr) ThrowSystemError(errno, name, true);
  // PickEntry's closedir closes the descriptor; if fd kept it as well, it would be closed twice.
  fd.Release();  // the stream owns it now
  return PickEntry(dir, name);
}

std::string HostPath(std::string_view name) {
  std::string path;  // the host path built so far; "" is the current directory
  std::string_view rest = name;
  if (HasDrive(rest)) {
    std::string variable = std::string("TILLKEEP_DRIVE_") + UpperChar(rest[0]);
    const char* base = std::getenv(variable.c_str());
    // An unset and an empty variable both mean the root. With TILLKEEP_DRIVE_C=/srv/dos, "C:\RA\X"
    // starts from "/srv/dos" and becomes "/srv/dos/RA/X".
    path = (base != nullptr && *base != '\0') ? base : "/";
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    path = "/";
  }
  // Remembered now because the loop drops separators; a directory name keeps its final "/" in the
  // result.
  bool trailing = !rest.empty() && IsSeparator(rest.back());
  bool searching = true;  // once a component is missing, the rest cannot exist
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view component = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
    // A leading or doubled separator yields an empty component, which adds nothing to the path.
    if (component.empty()) continue;
    // The dot names are joined as they stand, without a lookup. So is everything behind a missing
    // component, which spares reads of directories that do not exist.
    if (component == "." || component == ".." || !searching) {
      path = JoinPath(path, component);
      continue;
    }
    std::optional<std::string> found = FindEntry(path, component);
    searching = found.has_value();
    path = JoinPath(path, found ? *found : std::string(component));
  }
  if (trailing && !path.empty() && path.back() != '/') path += '/';
  return path;
}

std::string AbsoluteHostPath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return std::string(path);
  while (path.size() >= 2 && path.substr(0, 2) == "./") path.remove_prefix(2);
  if (path == ".") path = {};
  std::string here(4096, '\0');
  while (getcwd(here.data(), here.size()) == nullptr) {
    // ERANGE only means that the buffer is too small, so it is doubled and tried again. After any
    // other error the path is returned still relative.
    if (errno != ERANGE) return std::string(path);
    here.resize(here.size() * 2);
  }
  // getcwd ends its text with a NUL inside the larger buffer; without the cut the padding would
  // stay in the path.
  here.resize(std::char_traits<char>::length(here.c_str()));
  return path.empty() ? here : JoinPath(here, path);
}

std::string RealDirectoryOf(const std::string& path) {
  std::string directory = DirectoryOf(path);
  if (directory.empty()) directory = ".";
  if (char* real = realpath(directory.c_str(), nullptr)) {
    std::string resolved = real;
    // realpath allocated this text with malloc, so it is copied and then freed here.
    std::free(real);
    return resolved;
  }
  // When realpath fails, for example because the directory does not exist, the absolute path is
  // returned with its links unresolved.
  return AbsoluteHostPath(directory);
}

std::string HostPathNote(std::string_view name, bool always) {
  const bool drive = HasDrive(name);
  const bool bare = !drive && name.find_first_of("/\\") == std::string_view::npos;
  const bool host_path = !drive && !name.empty() && name.front() == '/' &&
                         name.find('\\') == std::string_view::npos;
  if ((bare || host_path) && !always) return {};
  std::string note = "  Host path tried: " + AbsoluteHostPath(HostPath(name));
  if (drive) {
    const std::string letter(1, UpperChar(name[0]));
    const std::string variable = "TILLKEEP_DRIVE_" + letter;
    const char* base = std::getenv(variable.c_str());
    if (base == nullptr)
      note += " (" + letter + ": is /, as " + variable + " is not set)";
    else if (*base == '\0')
      note += " (" + letter + ": is /, as " + variable + " is empty)";
    else
      note += " (" + letter + ": is " + variable + "=" + base + ")";
  }
  // The host's text is UTF-8 where it can be read so; every other byte
  // stands as its code page 437 glyph.
  return Utf8ToCp437(note);
}

bool FileExists(std::string_view wanted) {
  // Cuts before the split into directory and pattern, so the limit covers the whole path, not just
  // its file part.
  return FindFirst(wanted.substr(0, std::min(wanted.size(), kMaxFindLength)));
}

bool FileExistsWhole(std::string_view wanted) { return FindFirst(wanted); }

void EraseFile(std::string_view name) {
  std::string path = HostPath(name);
  if (unlink(path.c_str()) != 0) ThrowOpenError(errno, path, name, true);
}

void EraseFileDurably(std::string_view name) {
  std::string path = HostPath(name);
  if (unlink(path.c_str()) != 0) ThrowOpenError(errno, path, name, true);
  SyncDirectory(DirectoryOf(path), name);
}

bool EraseFileIfSame(std::string_view name, FileIdentity identity) {
  std::string path = HostPath(name);
  struct stat st;
  // lstat identifies a link itself rather than its target, which matches unlink, as that removes
  // the link.
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    ThrowOpenError(errno, path, name, true);
  }
  if (IdentityOf(st) != identity) return false;
  if (unlink(path.c_str()) != 0) ThrowOpenError(errno, path, name, true);
  SyncDirectory(DirectoryOf(path), name);
  return true;
}

void RenameFile(std::string_view from, std::string_view to) {
  std::string from_path = HostPath(from);
  std::string to_path = HostPath(to);
  // As on DOS, a rename never replaces a file that exists.
  if (renameat2(AT_FDCWD, from_path.c_str(), AT_FDCWD, to_path.c_str(), RENAME_NOREPLACE) == 0)
    return;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {  // a file system without RENAME_NOREPLACE
    // Plain rename would replace the target, so its existence is tested first; a link without a
    // target counts as existing.
    if (EntryExists(to_path)) ThrowError(kAccessDenied, to);
    if (rename(from_path.c_str(), to_path.c_str()) == 0) return;
    err = errno;
  }
  if (err == EEXIST || err == ENOTEMPTY) ThrowError(kAccessDenied, to);
  // ENOENT can concern either path. If the source is still there, the error is reported against
  // the target, whose directory may be missing.
  if (err == ENOENT && !EntryExists(from_path)) ThrowOpenError(err, from_path, from, true);
  ThrowOpenError(err, to_path, to, true);
}

}  // namespace common
