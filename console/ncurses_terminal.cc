#include "console/ncurses_terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/error.h"
#include "common/output.h"
#include "common/signals.h"
#include "console/ascii_glyphs.h"
#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal_guard.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
// setupterm, to look a terminal type up without starting a screen. Its
// capability macros (lines, columns, ...) take those names from this file.
#include <ncursesw/term.h>

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultEscDelayMs = 50;
// How often a wait looks at the signals' notes.
constexpr int kPollMs = 100;
constexpr int kQuickErrorsOfAGoneTerminal = 20;

int EscDelay() {
  if (const char* env = std::getenv("ESCDELAY")) {
    char* end = nullptr;
    long ms = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && ms >= 0 && ms <= 10000) return static_cast<int>(ms);
  }
  return kDefaultEscDelayMs;
}

const char* Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

std::string CapabilityText(const char* name) {
  const char* s = Capability(name);
  return s == nullptr ? std::string() : std::string(s);
}

// The DOS palette's order differs from the terminal's: blue and red, cyan
// and brown trade places.
constexpr short kTerminalColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::optional<KeyCode> KeyOfCurses(int code) {
  switch (code) {
    case KEY_UP:
    case KEY_SR:  // Shift+Up
      return keys::kUp;
    case KEY_DOWN:
    case KEY_SF:
      return keys::kDown;
    case KEY_LEFT:
    case KEY_SLEFT: return keys::kLeft;
    case KEY_RIGHT:
    case KEY_SRIGHT: return keys::kRight;
    case KEY_HOME:
    case KEY_SHOME:
    case KEY_A1:
    case KEY_FIND: return keys::kHome;
    case KEY_END:
    case KEY_SEND:
    case KEY_C1:
    case KEY_SELECT: return keys::kEnd;
    case KEY_PPAGE:
    case KEY_SPREVIOUS:
    case KEY_A3: return keys::kPgUp;
    case KEY_NPAGE:
    case KEY_SNEXT:
    case KEY_C3: return keys::kPgDn;
    case KEY_IC:
    case KEY_SIC: return keys::kIns;
    case KEY_DC:
    case KEY_SDC: return keys::kDel;
    case KEY_BACKSPACE: return keys::kBackspace;
    case KEY_ENTER: return keys::kEnter;
    case KEY_BTAB: return Extended(15);
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(63)) return KeyOfFunction(code - KEY_F(0));
  // Keys terminfo defines beyond the standard ones, such as kUP5.
  if (code > KEY_MAX) {
    if (const char* name = keyname(code)) return KeyOfCapability(name);
  }
  return std::nullopt;
}

bool SameRow(const Screen& a, const Screen& b, int row) {
  for (int x = 1; x <= kColumns; ++x)
    if (!(a.At(x, row) == b.At(x, row))) return false;
  return true;
}

[[noreturn]] void ThrowWriteError(int err) { common::ThrowSystemError(err, "terminal", true); }

void WriteRaw(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowWriteError(errno);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Glues the words of a phrase that must not break at a line's end ("80 x
// 25", "Ctrl-C"); the wrap turns it back into a blank.
constexpr char kGlue = '\x1f';

std::string Phrase(std::string text) {
  std::replace(text.begin(), text.end(), ' ', kGlue);
  return text;
}

// The notice of a terminal too small for the screen, cut into lines of the
// terminal's width between phrases. A phrase wider than the terminal is cut
// by the edge.
std::vector<std::string> SizeNotice(int width, int height) {
  const std::string text = "This program needs a terminal of at least " + Phrase("80 x 25") +
                           " characters; this one is " +
                           Phrase(std::to_string(width) + " x " + std::to_string(height)) +
                           ". Make it larger, or press " + Phrase("q, Esc or Ctrl-C") +
                           " to leave.";
  std::vector<std::string> rows;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    std::replace(word.begin(), word.end(), kGlue, ' ');
    i = end + 1;
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) {
      rows.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) rows.push_back(line);
  return rows;
}

// The keys that leave the program from the size notice, since nothing else
// can be done until the terminal grows.
bool LeavesTheNotice(KeyCode key) {
  return key == Ascii(3) || key == keys::kEsc || key == Ascii('q') || key == Ascii('Q');
}

// Whether the locale's character set has `code` as one cell: through the C
// library, whose wide characters are Unicode in every locale.
bool LocaleShows(char32_t code) {
  static_assert(__STDC_ISO_10646__ > 0, "wchar_t holds Unicode code points");
  if (wcwidth(static_cast<wchar_t>(code)) != 1) return false;
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(code), &state) != static_cast<std::size_t>(-1);
}

}  // namespace

TerminalTypeLookup LookUpTerminalType(const std::string& type) {
  using Outcome = TerminalTypeLookup::Outcome;
  // Loads the entry without starting a screen: none when terminfo lacks it,
  // else whether it can move the cursor.
  auto addressable = [](const std::string& name) -> std::optional<bool> {
    int status = 0;
    if (name.empty() || setupterm(name.c_str(), STDOUT_FILENO, &status) != OK) return std::nullopt;
    const bool moves = Capability("cup") != nullptr;
    del_curterm(cur_term);
    return moves;
  };
  if (const std::optional<bool> known = addressable(type)) {
    if (*known) return {Outcome::kKnown, type};
    return {Outcome::kNotFullScreen, {}};
  }
  for (const char* stand_in : {"xterm-256color", "xterm"}) {
    if (addressable(stand_in).value_or(false)) return {Outcome::kStandIn, stand_in};
  }
  return {};
}

class NcursesTerminal::Session : public TermInputSource {
 public:
  explicit Session(const std::string& type);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Present(const Screen& screen);
  KeyCode ReadKey();
  void Pause(int milliseconds);
  void Bell();
  bool HasColors() const { return color_mode_ != ColorMode::kNone; }
  TermInput Next(int timeout_ms) override;

 private:
  enum class ColorMode { kSixteen, kEight, kNone };

  void SetUpColors();
  void SetUpGlyphs();
  void SetUpCursorShapes();
  bool TooSmall() const { return LINES < kRows || COLS < kColumns; }
  void Draw();
  void DrawNotice();
  void Update();
  void ShowCursor(int visibility);
  void ApplyShape(int shape);
  void ResetShape();
  void CheckSignals();
  void StopAndResume();

  TerminalGuard guard_{STDOUT_FILENO};
  std::FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
  bool utf8_ = false;
  int esc_delay_ms_ = kDefaultEscDelayMs;
  KeyDecoder decoder_{kDefaultEscDelayMs};
  ColorMode color_mode_ = ColorMode::kNone;
  // Per byte: the character (and the line-drawing attribute in the fallback).
  std::array<wchar_t, 256> glyph_{};
  std::array<attr_t, 256> glyph_attr_{};
  // Per colour: the attribute and the colour pair.
  attr_t color_attr_[16][8]{};
  short color_pair_[16][8]{};
  std::string set_shape_;    // terminfo Ss, or empty: shapes by visibility
  std::string reset_shape_;  // DECSCUSR 0: the terminal's own cursor style back
  bool shape_changed_ = false;
  int shown_shape_ = -1;
  int visibility_ = -1;

  Screen model_;
  bool have_model_ = false;
  Screen drawn_;
  bool full_ = true;  // the next draw repaints everything
  bool notice_ = false;
  int notice_width_ = 0, notice_height_ = 0;
  bool hung_up_ = false;
  int quick_errors_ = 0;
};

NcursesTerminal::Session::Session(const std::string& type) {
  if (!isatty(STDIN_FILENO))
    throw common::RuntimeError(common::kFileNotOpen, "not a terminal", "standard input");
  if (!isatty(STDOUT_FILENO))
    throw common::RuntimeError(common::kFileNotOpen, "not a terminal", "standard output");
  // Lines written before the view must not land inside it.
  common::FlushOutput();
  std::setlocale(LC_ALL, "");
  // Numbers are always written the one way, whatever the sysop's locale.
  std::setlocale(LC_NUMERIC, "C");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  esc_delay_ms_ = EscDelay();
  decoder_ = KeyDecoder(esc_delay_ms_);

  // A stream of its own: the terminal library buffers and closes what it is
  // given, and standard output must stay whole for the lines after the view.
  const int out_fd = dup(STDOUT_FILENO);
  if (out_fd < 0 || (out_ = fdopen(out_fd, "w")) == nullptr) {
    if (out_fd >= 0) close(out_fd);
    common::ThrowSystemError(errno, "standard output", true);
  }
  screen_ = newterm(type.empty() ? nullptr : type.c_str(), out_, stdin);
  if (screen_ == nullptr) {
    std::fclose(out_);
    out_ = nullptr;
    const char* term = type.empty() ? std::getenv("TERM") : type.c_str();
    throw common::RuntimeError(common::kFileNotOpen, "unknown terminal type",
                               term != nullptr ? term : "(TERM not set)");
  }
  set_term(screen_);
  // raw, not cbreak: Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q are keys, as on DOS.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(esc_delay_ms_);

  SetUpColors();
  SetUpGlyphs();
  SetUpCursorShapes();

  // What gives the terminal back when the program dies without destructors.
  const std::string restore = reset_shape_ + CapabilityText("sgr0") + CapabilityText("cnorm") +
                              CapabilityText("rmkx") + CapabilityText("rmcup");
  guard_.Arm(restore);
}

NcursesTerminal::Session::~Session() {
  guard_.Disarm();
  try {
    ResetShape();
  } catch (const common::RuntimeError&) {
    // The terminal is gone; there is nothing left to give back.
  }
  endwin();
  delscreen(screen_);
  std::fclose(out_);
}

void NcursesTerminal::Session::SetUpColors() {
  color_mode_ = ColorMode::kNone;
  if (has_colors() && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS > 16 * 8)
      color_mode_ = ColorMode::kSixteen;
    else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8)
      color_mode_ = ColorMode::kEight;
  }
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 8; ++bg) {
      attr_t attr = A_NORMAL;
      short pair = 0;
      switch (color_mode_) {
        case ColorMode::kSixteen:
          pair = static_cast<short>(1 + bg * 16 + fg);
          init_pair(pair, static_cast<short>(kTerminalColor[fg & 7] + (fg & 8)),
                    kTerminalColor[bg]);
          break;
        case ColorMode::kEight:
          // Pair 0 is the terminal's light gray on black; the bright colours
          // are the bold ones.
          pair = static_cast<short>(bg * 8 + ((fg & 7) ^ 7));
          if (pair != 0) init_pair(pair, kTerminalColor[fg & 7], kTerminalColor[bg]);
          if (fg & 8) attr |= A_BOLD;
          break;
        case ColorMode::kNone:
          if (bg != 0) attr |= A_REVERSE;
          if (fg & 8) attr |= A_BOLD;
          break;
      }
      color_attr_[fg][bg] = attr;
      color_pair_[fg][bg] = pair;
    }
  }
}

void NcursesTerminal::Session::SetUpGlyphs() {
  for (int b = 0; b < 256; ++b) {
    const std::uint8_t byte = static_cast<std::uint8_t>(b);
    glyph_attr_[b] = A_NORMAL;
    const char32_t code = common::Cp437ToUnicode(byte);
    if (utf8_) {
      // A glyph the terminal draws two cells wide would shift the row.
      const bool single = wcwidth(static_cast<wchar_t>(code)) == 1;
      glyph_[b] = single ? static_cast<wchar_t>(code) : L'?';
      continue;
    }
    // Latin-1 has the accented letters, KOI8-R the frames: what the locale
    // has is shown as itself, the rest as below.
    if (LocaleShows(code)) {
      glyph_[b] = static_cast<wchar_t>(code);
      continue;
    }
    const AsciiGlyph ascii = AsciiGlyphOf(byte);
    const cchar_t* piece = nullptr;
    switch (ascii.piece) {
      case LinePiece::kNone: break;
      case LinePiece::kVertical: piece = WACS_VLINE; break;
      case LinePiece::kHorizontal: piece = WACS_HLINE; break;
      case LinePiece::kTopLeft: piece = WACS_ULCORNER; break;
      case LinePiece::kTopRight: piece = WACS_URCORNER; break;
      case LinePiece::kBottomLeft: piece = WACS_LLCORNER; break;
      case LinePiece::kBottomRight: piece = WACS_LRCORNER; break;
      case LinePiece::kTeeRight: piece = WACS_LTEE; break;
      case LinePiece::kTeeLeft: piece = WACS_RTEE; break;
      case LinePiece::kTeeDown: piece = WACS_TTEE; break;
      case LinePiece::kTeeUp: piece = WACS_BTEE; break;
      case LinePiece::kCross: piece = WACS_PLUS; break;
      case LinePiece::kShade: piece = WACS_CKBOARD; break;
      case LinePiece::kBlock: piece = WACS_BLOCK; break;
      case LinePiece::kBullet: piece = WACS_BULLET; break;
    }
    wchar_t wch[CCHARW_MAX + 1] = {};
    attr_t attr = A_NORMAL;
    short pair = 0;
    if (piece != nullptr && getcchar(piece, wch, &attr, &pair, nullptr) == OK && wch[0] != 0) {
      glyph_[b] = wch[0];
      glyph_attr_[b] = attr & A_ALTCHARSET;
    } else {
      glyph_[b] = static_cast<wchar_t>(ascii.ascii);
    }
  }
}

void NcursesTerminal::Session::SetUpCursorShapes() {
  set_shape_ = CapabilityText("Ss");
  reset_shape_.clear();
  // terminfo's Se is a fixed style (xterm's is the steady block); DECSCUSR 0
  // is whatever the sysop set the terminal to.
  if (!set_shape_.empty()) {
    if (const char* s = tparm(set_shape_.c_str(), 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L))
      reset_shape_ = s;
  }
}

void NcursesTerminal::Session::Present(const Screen& screen) {
  model_ = screen;
  have_model_ = true;
  if (hung_up_) return;
  Draw();
}

void NcursesTerminal::Session::Update() {
  if (wnoutrefresh(stdscr) == ERR || doupdate() == ERR) ThrowWriteError(EIO);
}

void NcursesTerminal::Session::ShowCursor(int visibility) {
  if (visibility == visibility_) return;
  // Terminals without a very visible cursor keep the normal one.
  if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
  visibility_ = visibility;
}

void NcursesTerminal::Session::Draw() {
  if (TooSmall()) {
    DrawNotice();
    return;
  }
  if (full_ || notice_) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  std::array<cchar_t, kColumns> row;
  for (int y = 1; y <= kRows; ++y) {
    if (!full_ && !notice_ && SameRow(model_, drawn_, y)) continue;
    for (int x = 1; x <= kColumns; ++x) {
      const Cell& cell = model_.At(x, y);
      const int fg = cell.fg & 15, bg = cell.bg & 7;
      wchar_t wch[2] = {glyph_[cell.ch], 0};
      setcchar(&row[x - 1], wch, color_attr_[fg][bg] | glyph_attr_[cell.ch], color_pair_[fg][bg],
               nullptr);
    }
    // Whole rows, without moving the cursor: the terminal never scrolls, not
    // even for the bottom-right cell.
    mvwadd_wchnstr(stdscr, y - 1, 0, row.data(), kColumns);
  }
  const int shape = model_.CursorShape();
  ShowCursor(set_shape_.empty() && shape != 0 ? 2 : 1);
  wmove(stdscr, model_.CursorY() - 1, model_.CursorX() - 1);
  Update();
  ApplyShape(shape);
  drawn_ = model_;
  full_ = false;
  notice_ = false;
}

void NcursesTerminal::Session::DrawNotice() {
  if (notice_ && notice_width_ == COLS && notice_height_ == LINES) return;
  werase(stdscr);
  const std::vector<std::string> rows = SizeNotice(COLS, LINES);
  for (int y = 0; y < static_cast<int>(rows.size()) && y < LINES; ++y)
    mvwaddnstr(stdscr, y, 0, rows[y].c_str(), COLS);
  ShowCursor(0);
  Update();
  notice_ = true;
  notice_width_ = COLS;
  notice_height_ = LINES;
  full_ = true;
}

void NcursesTerminal::Session::ApplyShape(int shape) {
  if (set_shape_.empty() || shape == shown_shape_) return;
  // DECSCUSR 3 blinking underline, 1 blinking block; no terminal has the
  // lower half block, so shape 1 shows as the block.
  const long style = shape == 0 ? 3 : 1;
  if (const char* s = tparm(set_shape_.c_str(), style, 0L, 0L, 0L, 0L, 0L, 0L, 0L, 0L))
    WriteRaw(fileno(out_), s);
  shown_shape_ = shape;
  shape_changed_ = true;
}

void NcursesTerminal::Session::ResetShape() {
  if (shape_changed_ && !reset_shape_.empty()) WriteRaw(fileno(out_), reset_shape_);
  shape_changed_ = false;
  shown_shape_ = -1;
}

void NcursesTerminal::Session::StopAndResume() {
  if (!hung_up_) {
    ResetShape();
    endwin();
  }
  guard_.StopNow();
  // Back from the shell: the terminal may show anything now.
  full_ = true;
  visibility_ = -1;
  if (!hung_up_) {
    if (have_model_)
      Draw();
    else
      Update();
  }
}

void NcursesTerminal::Session::CheckSignals() {
  if (const int sig = TerminalGuard::ExitSignal()) {
    if (sig == SIGHUP) hung_up_ = true;  // the terminal is gone: draw nothing more
    throw common::Interrupted(sig);
  }
  if (TerminalGuard::TakeStop()) StopAndResume();
  if (TerminalGuard::TakeContinue() && !hung_up_) {
    // Continued after a stop from outside (SIGSTOP): repaint it all.
    full_ = true;
    visibility_ = -1;
    shown_shape_ = -1;
    if (have_model_) Draw();
  }
}

TermInput NcursesTerminal::Session::Next(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    CheckSignals();
    int wait = kPollMs;
    if (timeout_ms >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return {};
      wait = static_cast<int>(std::min<long long>(left, kPollMs));
    }
    wtimeout(stdscr, wait);
    wint_t wc = 0;
    const auto asked = Clock::now();
    const int rc = wget_wch(stdscr, &wc);
    if (rc == ERR) {
      // A wait that ends at once, again and again, reads a terminal that is
      // gone (its SIGHUP ignored or lost): leave as after the hang-up rather
      // than spin.
      if (wait >= kPollMs / 2 && Clock::now() - asked < std::chrono::milliseconds(2)) {
        if (++quick_errors_ >= kQuickErrorsOfAGoneTerminal) {
          hung_up_ = true;
          throw common::Interrupted(SIGHUP);
        }
      } else {
        quick_errors_ = 0;
      }
      continue;
    }
    quick_errors_ = 0;
    if (rc == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        // The screens never see a resize: the whole model comes back.
        full_ = true;
        if (have_model_ && !hung_up_) Draw();
        continue;
      }
      if (std::optional<KeyCode> key = KeyOfCurses(static_cast<int>(wc))) return TermInput::Key(*key);
      return {TermInput::Kind::kIgnored, 0, {}};
    }
    return TermInput::Char(static_cast<char32_t>(wc));
  }
}

KeyCode NcursesTerminal::Session::ReadKey() {
  for (;;) {
    const KeyCode key = decoder_.Read(*this);
    if (!TooSmall()) return key;
    // Keys typed while the notice hides the screen would act unseen; the
    // notice's own keys leave as Ctrl-C from outside does.
    if (LeavesTheNotice(key)) throw common::Interrupted(SIGINT);
  }
}

void NcursesTerminal::Session::Pause(int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(milliseconds, 0));
  for (;;) {
    CheckSignals();
    // Rounded up: a pause never ends before its time.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return;
    napms(static_cast<int>(std::min<long long>(left, 50)));
  }
}

void NcursesTerminal::Session::Bell() {
  if (!hung_up_) beep();
}

// The terminal library keeps a search tree of its colour pairs that it never
// frees, and the screen it began to set up for a terminal type it does not
// know; the leak checker of the sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:tsearch\nleak:new_prescr\n"; }

NcursesTerminal::NcursesTerminal(const std::string& type)
    : session_(std::make_unique<Session>(type)) {}
NcursesTerminal::~NcursesTerminal() = default;

void NcursesTerminal::Present(const Screen& screen) { session_->Present(screen); }
KeyCode NcursesTerminal::ReadKey() { return session_->ReadKey(); }
void NcursesTerminal::Pause(int milliseconds) { session_->Pause(milliseconds); }
void NcursesTerminal::Bell() { session_->Bell(); }
bool NcursesTerminal::HasColors() const { return session_->HasColors(); }

}  // namespace console
