#include "console/plain_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "common/cp437.h"
#include "common/output.h"
#include "common/signals.h"
#include "console/key_decoder.h"
#include "console/terminal.h"
#include "console/terminal_guard.h"

namespace console {

namespace {

// How long the rest of a key's bytes may take after the first.
constexpr int kFollowMs = 50;

bool Ready(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) > 0;
}

// One byte; -1 at the end of the input. A signal that asks the program to
// leave throws, one that stopped it lets the wait go on.
int ReadByte(int fd, TerminalGuard* guard, const termios* raw) {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n == 1) return byte;
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
    if (guard == nullptr) continue;
    if (const int sig = TerminalGuard::ExitSignal()) throw common::Interrupted(sig);
    if (TerminalGuard::TakeStop()) {
      TerminalGuard::RestoreNow();
      guard->StopNow();
      guard->Arm("");
      tcsetattr(fd, TCSADRAIN, raw);
    }
  }
}

class TerminalModes {
 public:
  explicit TerminalModes(int fd) : fd_(fd) {
    if (!isatty(fd) || tcgetattr(fd, &saved_) != 0) return;
    guard_.emplace(fd);
    raw_ = saved_;
    raw_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw_.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR);
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;
    guard_->Arm("");
    tcsetattr(fd, TCSADRAIN, &raw_);
  }
  ~TerminalModes() {
    if (guard_) tcsetattr(fd_, TCSADRAIN, &saved_);
  }
  TerminalGuard* guard() { return guard_ ? &*guard_ : nullptr; }
  const termios* raw() const { return &raw_; }

 private:
  int fd_;
  termios saved_{};
  termios raw_{};
  std::optional<TerminalGuard> guard_;
};

}  // namespace

int ReadPlainKey() {
  // The question must be on the screen before the wait.
  common::FlushOutput();
  const int fd = STDIN_FILENO;
  TerminalModes modes(fd);
  for (;;) {
    const int first = ReadByte(fd, modes.guard(), modes.raw());
    if (first < 0) return -1;
    if (first == 27) {
      // A key's sequence comes at once: swallow it with its Esc.
      while (Ready(fd, kFollowMs))
        if (ReadByte(fd, modes.guard(), modes.raw()) < 0) break;
      return 27;
    }
    // A typed character's UTF-8 bytes come at once; one cut short or
    // malformed is no key.
    std::string bytes(1, static_cast<char>(first));
    const std::size_t length = common::Utf8SequenceLength(static_cast<unsigned char>(first));
    while (bytes.size() < length && Ready(fd, kFollowMs)) {
      const int next = ReadByte(fd, modes.guard(), modes.raw());
      if (next < 0) return -1;
      bytes += static_cast<char>(next);
    }
    const std::optional<common::Utf8Character> character = common::DecodeUtf8(bytes);
    const char32_t code = character ? character->code : static_cast<char32_t>(first);
    if (std::optional<KeyCode> key = KeyOfChar(code)) return key->ch;
  }
}

}  // namespace console
