#include "console/key_decoder.h"

#include <string>
#include <vector>

#include "common/cp437.h"

namespace console {

namespace {

using Kind = TermInput::Kind;

KeyCode FunctionKey(int n) {  // 1..12
  if (n <= 10) return Extended(static_cast<std::uint8_t>(keys::kF1.scan + n - 1));
  return n == 11 ? keys::kF11 : keys::kF12;
}

// DOS gives Shift+Tab as 0 and 15; no screen tests it.
constexpr KeyCode kBackTab = Extended(15);

// The numbers of a CSI parameter string «1;5»; an empty one counts as 1.
std::vector<int> Numbers(const std::string& params) {
  std::vector<int> numbers{0};
  bool seen = false;
  for (char c : params) {
    if (c == ';' || c == ':') {
      numbers.push_back(0);
    } else if (numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
      seen = true;
    }
  }
  if (!seen && numbers.size() == 1) numbers[0] = 1;
  return numbers;
}

// «CSI n ~» and rxvt's «CSI n ^», «CSI n $», «CSI n @»: the modifier, if
// any, is the second number and is dropped.
std::optional<KeyCode> TildeKey(const std::vector<int>& n) {
  switch (n[0]) {
    case 1:
    case 7: return keys::kHome;
    case 2: return keys::kIns;
    case 3: return keys::kDel;
    case 4:
    case 8: return keys::kEnd;
    case 5: return keys::kPgUp;
    case 6: return keys::kPgDn;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n[0] - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n[0] - 11);
    case 23: case 24: return FunctionKey(n[0] - 12);
    // xterm's modifyOtherKeys: «CSI 27 ; modifier ; character ~».
    case 27:
      if (n.size() == 3) return KeyOfChar(static_cast<char32_t>(n[2]));
      return std::nullopt;
    default: return std::nullopt;
  }
}

// The final letters that CSI and SS3 sequences share: the cursor keys, Home,
// End and F1 to F4.
std::optional<KeyCode> CursorOrFunctionLetter(char32_t final) {
  switch (final) {
    case 'A': case 'a': return keys::kUp;
    case 'B': case 'b': return keys::kDown;
    case 'C': case 'c': return keys::kRight;
    case 'D': case 'd': return keys::kLeft;
    case 'H': return keys::kHome;
    case 'F': return keys::kEnd;
    case 'P': case 'Q': case 'R': case 'S': return FunctionKey(static_cast<int>(final - 'P') + 1);
    default: return std::nullopt;
  }
}

std::optional<KeyCode> CsiKey(const std::string& params, char32_t final) {
  // Private sequences (mouse reports, terminal answers) are nobody's key.
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return std::nullopt;
  const std::vector<int> n = Numbers(params);
  switch (final) {
    case '~': case '^': case '$': case '@': return TildeKey(n);
    case 'Z': return kBackTab;
    // «CSI character ; modifier u» of the fixterms/kitty keyboard protocols.
    case 'u': return KeyOfChar(static_cast<char32_t>(n[0]));
    default: return CursorOrFunctionLetter(final);
  }
}

std::optional<KeyCode> Ss3Key(char32_t final) {
  if (final == 'M') return keys::kEnter;
  if (auto key = CursorOrFunctionLetter(final)) return key;
  // The numeric keypad in application mode: «SS3 p» is "0" ... «SS3 y» "9".
  if (final >= 'j' && final <= 'y') return Ascii(static_cast<std::uint8_t>("*+,-./0123456789"[final - 'j']));
  if (final == 'X') return Ascii('=');
  return std::nullopt;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<KeyCode> KeyOfChar(char32_t ch) {
  if (ch == 13 || ch == 10) return keys::kEnter;
  if (ch == 127 || ch == 8) return keys::kBackspace;
  if (ch == 0) return std::nullopt;
  std::optional<unsigned char> byte = common::UnicodeToCp437(ch);
  if (!byte || *byte == 0) return std::nullopt;
  return Ascii(*byte);
}

std::optional<KeyCode> KeyOfFunction(int number) {
  if (number < 1 || number > 60) return std::nullopt;
  return FunctionKey((number - 1) % 12 + 1);
}

std::optional<KeyCode> KeyOfCapability(std::string_view name) {
  std::string_view base = name;
  while (!base.empty() && IsDigit(base.back())) base.remove_suffix(1);
  struct Entry {
    std::string_view name;
    KeyCode key;
  };
  static constexpr Entry kEntries[] = {
      {"kUP", keys::kUp},     {"kDN", keys::kDown},   {"kLFT", keys::kLeft},
      {"kRIT", keys::kRight}, {"kHOM", keys::kHome},  {"kEND", keys::kEnd},
      {"kPRV", keys::kPgUp},  {"kNXT", keys::kPgDn},  {"kIC", keys::kIns},
      {"kDC", keys::kDel},    {"kpADD", Ascii('+')},  {"kpSUB", Ascii('-')},
      {"kpMUL", Ascii('*')},  {"kpDIV", Ascii('/')},  {"kpDOT", Ascii('.')},
      {"kpCMA", Ascii(',')},  {"kpZRO", Ascii('0')},
  };
  for (const Entry& e : kEntries)
    if (e.name == base) return e.key;
  return std::nullopt;
}

TermInput KeyDecoder::NextInput(TermInputSource& source, int timeout_ms) {
  if (lookahead_) {
    TermInput in = *lookahead_;
    lookahead_.reset();
    return in;
  }
  return source.Next(timeout_ms);
}

KeyCode KeyDecoder::Read(TermInputSource& source) {
  if (pending_) {
    KeyCode key = *pending_;
    pending_.reset();
    return key;
  }
  for (;;) {
    TermInput in = NextInput(source, -1);
    if (in.kind == Kind::kKey) return in.key;
    if (in.kind != Kind::kChar) continue;
    if (std::optional<KeyCode> key = FromChar(source, in.ch)) return *key;
  }
}

std::optional<KeyCode> KeyDecoder::FromChar(TermInputSource& source, char32_t ch) {
  if (ch == 27) return AfterEsc(source);
  return KeyOfChar(ch);
}

std::optional<KeyCode> KeyDecoder::AfterEsc(TermInputSource& source) {
  // A sequence's bytes follow its Esc at once; a key typed after Esc by hand
  // comes later.
  TermInput in = NextInput(source, sequence_ms_);
  const bool at_once = in.kind != Kind::kNothing;
  if (!at_once) in = NextInput(source, digit_ms_);
  if (in.kind == Kind::kNothing) return keys::kEsc;
  if (in.kind == Kind::kChar) {
    if (in.ch >= '1' && in.ch <= '9') return FunctionKey(static_cast<int>(in.ch - '0'));
    if (in.ch == '0') return keys::kF10;
    if (at_once && in.ch == '[') return ParseCsi(source);
    if (at_once && in.ch == 'O') return ParseSs3(source);
  }
  // Esc, then that key as a key of its own (it may start a sequence itself).
  lookahead_ = in;
  return keys::kEsc;
}

std::optional<KeyCode> KeyDecoder::ParseCsi(TermInputSource& source) {
  TermInput in = NextInput(source, sequence_ms_);
  // The Linux console's F1-F5: «ESC [ [ A» to «ESC [ [ E».
  if (in.kind == Kind::kChar && in.ch == '[') {
    in = NextInput(source, sequence_ms_);
    if (in.kind == Kind::kChar && in.ch >= 'A' && in.ch <= 'E')
      return FunctionKey(static_cast<int>(in.ch - 'A') + 1);
    if (in.kind == Kind::kKey) lookahead_ = in;
    return std::nullopt;
  }
  std::string params;
  bool intermediate = false;
  for (;;) {
    if (in.kind != Kind::kChar) {
      // Cut short: what came is swallowed, a recognised key is kept.
      if (in.kind == Kind::kKey) lookahead_ = in;
      return std::nullopt;
    }
    const char32_t c = in.ch;
    if (c >= 0x30 && c <= 0x3F) {
      if (params.size() < 64) params += static_cast<char>(c);
    } else if (c == '$' && !params.empty() && !intermediate) {
      return CsiKey(params, c);  // rxvt ends Shift+keys in "$"
    } else if (c >= 0x20 && c <= 0x2F) {
      intermediate = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      if (intermediate) return std::nullopt;
      return CsiKey(params, c);
    } else {
      // A control character or a new Esc: the sequence ended without its
      // final byte; this input is a key of its own.
      lookahead_ = in;
      return std::nullopt;
    }
    in = NextInput(source, sequence_ms_);
  }
}

std::optional<KeyCode> KeyDecoder::ParseSs3(TermInputSource& source) {
  TermInput in = NextInput(source, sequence_ms_);
  // Old xterms put a modifier before the final byte: «ESC O 5 A».
  while (in.kind == Kind::kChar && (IsDigit(in.ch) || in.ch == ';'))
    in = NextInput(source, sequence_ms_);
  if (in.kind == Kind::kChar && in.ch >= 0x40 && in.ch <= 0x7E) return Ss3Key(in.ch);
  if (in.kind == Kind::kKey || (in.kind == Kind::kChar && in.ch < 0x20)) lookahead_ = in;
  return std::nullopt;
}

}  // namespace console
