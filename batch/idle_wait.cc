#include "batch/idle_wait.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "common/cp437.h"
#include "common/dos_path.h"
#include "common/file_descriptor.h"
#include "common/signals.h"
#include "common/text.h"

namespace batch {

namespace {

using WallClock = std::chrono::system_clock;

constexpr std::string_view kSemaphorePattern = "RABUSY.*";

WallClock::time_point TimeOf(const timespec& time) {
  return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
      std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
}

// The lines name files by their host paths, whole, wherever the run was
// started from.
std::string ShownDirectory(const std::string& host) {
  std::string shown = common::AbsoluteHostPath(host);
  if (!shown.empty() && shown.back() != '/') shown += '/';
  return shown;
}

class DirectoryStream {
 public:
  explicit DirectoryStream(DIR* dir) : dir_(dir) {}
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;
  ~DirectoryStream() {
    if (dir_ != nullptr) closedir(dir_);
  }
  DIR* Get() const { return dir_; }

 private:
  DIR* dir_;
};

// The stale files already said, by path: the first kShownSemaphoreFiles of
// them, however many lie there.
using SaidFiles = std::vector<std::string>;

// One read of the directory.
BusySemaphores Look(std::string_view semaphore_directory, const IdleWait& wait, WallClock::time_point now,
                    SaidFiles& said) {
  BusySemaphores busy;
  const std::string host = common::HostPath(semaphore_directory);
  // As find-first: a directory that is missing or cannot be read holds no file.
  common::FileDescriptor fd(
      open(host.empty() ? "." : host.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) return busy;
  DirectoryStream dir(fdopendir(fd.Get()));
  if (dir.Get() == nullptr) return busy;
  fd.Release();  // the stream owns it now
  const std::string shown = ShownDirectory(host);
  std::optional<std::chrono::seconds> stale_after;
  if (wait.stale_after_hours) stale_after = std::chrono::hours(*wait.stale_after_hours);

  while (dirent* entry = readdir(dir.Get())) {
    const std::string_view name = entry->d_name;
    if (!common::WildcardMatch(kSemaphorePattern, name)) continue;
    // The entry's own status: a link is no semaphore of the board's, and one
    // that another user planted must not lend its target's time.
    struct stat st;
    if (fstatat(dirfd(dir.Get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    const WallClock::time_point changed = TimeOf(st.st_mtim);
    const std::int64_t age =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now - changed).count());
    if (stale_after && now - changed > *stale_after) {
      std::string path = shown + std::string(name);
      if (wait.on_pass_over && said.size() < kShownSemaphoreFiles &&
          std::find(said.begin(), said.end(), path) == said.end()) {
        wait.on_pass_over(SemaphoreFile{path, age});
        said.push_back(std::move(path));
      }
      continue;
    }
    std::vector<SemaphoreFile>& files = busy.shown;
    std::string path = shown + std::string(name);
    if (files.size() == kShownSemaphoreFiles && !(path < files.back().path)) {
      ++busy.more;
      continue;
    }
    auto at = std::lower_bound(files.begin(), files.end(), path,
                               [](const SemaphoreFile& file, const std::string& p) { return file.path < p; });
    files.insert(at, SemaphoreFile{std::move(path), age});
    if (files.size() > kShownSemaphoreFiles) {
      files.pop_back();
      ++busy.more;
    }
  }
  return busy;
}

}  // namespace

std::optional<BusySemaphores> WaitForIdleBoard(std::string_view semaphore_directory, const IdleWait& wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait.timing.minute * wait.minutes;
  SaidFiles said;
  for (bool first = true;; first = false) {
    // The files' times are the wall clock's; the limit is the steady clock's,
    // which a clock set meanwhile does not move.
    BusySemaphores busy = Look(semaphore_directory, wait, WallClock::now(), said);
    if (busy.shown.empty()) return std::nullopt;
    if (first && wait.on_wait) wait.on_wait();
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return busy;
    // SIGTERM (systemd stopping the unit) or SIGINT ends the wait at once,
    // with nothing changed.
    common::SleepUnlessAsked(std::min<Clock::duration>(wait.timing.poll, deadline - now));
  }
}

std::string LastChangedText(const SemaphoreFile& file) {
  const std::int64_t minutes = file.age_seconds / 60;
  return common::Utf8ToCp437(file.path) + ", last changed " + common::DecimalText(minutes / 60) + " hour(s) " +
         common::DecimalText(minutes % 60) + " minute(s) ago";
}

}  // namespace batch
