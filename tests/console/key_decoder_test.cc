/*
 * Feeds KeyDecoder a scripted terminal and checks the key codes it returns. ScriptedInput flattens
 * a case's steps into one queue of characters, recognised keys, ignored keys and pauses; the
 * decoder pulls from it through Next, passing how long it is willing to wait, and the pauses
 * decide whether that wait succeeds. No real time passes, so timing cases are exact and quick. The
 * last tests check the two lookups that map terminfo names and function key numbers to the same
 * codes.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace console {
namespace {

using namespace keys;

// A pause of the typist: what follows it does not arrive within a shorter wait.
struct Gap {
  int ms;
};
struct Unknown {};  // a key the terminal library knows and the program does not
using Step = std::variant<std::string, KeyCode, Gap, Unknown>;

class ScriptedInput : public TermInputSource {
 public:
  explicit ScriptedInput(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (const auto* text = std::get_if<std::string>(&step)) {
        for (char32_t c : Utf8(*text)) inputs_.push_back(TermInput::Char(c));
      } else if (const auto* key = std::get_if<KeyCode>(&step)) {
        inputs_.push_back(TermInput::Key(*key));
      } else if (const auto* gap = std::get_if<Gap>(&step)) {
        // A pause travels in the same queue as a kNothing entry, with its remaining milliseconds
        // kept in ch.
        inputs_.push_back({TermInput::Kind::kNothing, static_cast<char32_t>(gap->ms), {}});
      } else {
        inputs_.push_back({TermInput::Kind::kIgnored, 0, {}});
      }
    }
  }

  // Plays the wait without a clock. A negative timeout waits for ever and so passes over a pause.
  // A pause longer than the timeout is shortened by it and nothing is returned: Gap{300} met with
  // 50 leaves 250, and a later wait of 1000 drops that and takes the entry behind it. A pause
  // equal to the timeout counts as over.
  TermInput Next(int timeout_ms) override {
    for (;;) {
      if (inputs_.empty()) {
        // An endless wait on an empty script would hang the test; throwing makes it fail instead,
        // and lets a test prove that such a wait was made.
        if (timeout_ms < 0) throw std::runtime_error("the decoder waits for more input");
        return {};
      }
      TermInput& front = inputs_.front();
      if (front.kind != TermInput::Kind::kNothing) {
        // Copied before the pop, which destroys what front refers to.
        TermInput in = front;
        inputs_.pop_front();
        return in;
      }
      const int gap = static_cast<int>(front.ch);
      if (timeout_ms >= 0 && timeout_ms < gap) {
        front.ch = static_cast<char32_t>(gap - timeout_ms);
        return {};
      }
      inputs_.pop_front();
    }
  }

  bool AtEnd() const {
    for (const TermInput& in : inputs_)
      if (in.kind != TermInput::Kind::kNothing) return false;
    return true;
  }

 private:
  static std::u32string Utf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
      unsigned char b = static_cast<unsigned char>(s[i]);
      // The lead byte tells how many continuation bytes follow, and the shifted mask below keeps
      // its payload bits. For é, bytes C3 A9, extra is 1, the mask is 0x1F and c starts as 3; the
      // next byte adds six bits: 3 * 64 + 0x29 = 0xE9. The text has to be complete UTF-8.
      int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      char32_t c = extra == 0 ? b : b & (0x3F >> extra);
      for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      out += c;
      i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
  }

  std::deque<TermInput> inputs_;
};

struct Case {
  const char* name;
  std::vector<Step> input;
  std::vector<KeyCode> keys;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Passed to the decoder. The pauses in the table are 200 ms or more, all beyond it, so a pause
// breaks off a sequence that has started.
constexpr int kSequenceMs = 50;

// Two limits show in the Esc rows. A bracket 300 ms after Esc no longer starts a sequence, yet a
// digit 900 ms after it still makes a function key; at 1200 ms the digit stands alone. A new Esc
// inside an unfinished sequence drops the old one, so ESC [ 1 ; ESC [ A y reads as Up and y. The
// last row splits its literal because \x1b5 would be taken as one hex escape.
const Case kCases[] = {
    {"plain characters", {std::string("aZ 9~")}, {Ascii('a'), Ascii('Z'), Ascii(' '), Ascii('9'), Ascii('~')}},
    {"control characters are the DOS bytes", {std::string("\x03\x1a\x13\x11\t")},
     {Ascii(3), Ascii(26), Ascii(19), Ascii(17), kTab}},
    {"enter as 13 or 10", {std::string("\r\n")}, {kEnter, kEnter}},
    {"backspace as 127 or 8", {std::string("\x7f\b")}, {kBackspace, kBackspace}},
    {"keys the library recognised", {kUp, kF10, kEnter}, {kUp, kF10, kEnter}},
    {"unknown library keys are dropped", {Unknown{}, std::string("x")}, {Ascii('x')}},
    {"UTF-8 to code page 437", {std::string("é£░■Ω")},
     {Ascii(0x82), Ascii(0x9C), Ascii(0xB0), Ascii(0xFE), Ascii(0xEA)}},
    {"characters code page 437 lacks are dropped", {std::string("€a✓b")}, {Ascii('a'), Ascii('b')}},
    {"NUL is dropped", {std::string(1, '\0'), std::string("a")}, {Ascii('a')}},
    {"xterm arrows", {std::string("\x1b[A\x1b[B\x1b[C\x1b[D")}, {kUp, kDown, kRight, kLeft}},
    {"application arrows", {std::string("\x1bOA\x1bOB\x1bOC\x1bOD")}, {kUp, kDown, kRight, kLeft}},
    {"home and end of xterm", {std::string("\x1b[H\x1b[F\x1bOH\x1bOF")}, {kHome, kEnd, kHome, kEnd}},
    {"home and end of tmux, screen, linux", {std::string("\x1b[1~\x1b[4~")}, {kHome, kEnd}},
    {"home and end of rxvt", {std::string("\x1b[7~\x1b[8~")}, {kHome, kEnd}},
    {"ins del pgup pgdn", {std::string("\x1b[2~\x1b[3~\x1b[5~\x1b[6~")}, {kIns, kDel, kPgUp, kPgDn}},
    {"F1-F4 of xterm", {std::string("\x1bOP\x1bOQ\x1bOR\x1bOS")}, {kF1, kF2, kF3, kF4}},
    {"F1-F5 of the linux console", {std::string("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E")},
     {kF1, kF2, kF3, kF4, kF5}},
    {"F1-F5 of rxvt and PuTTY", {std::string("\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~")},
     {kF1, kF2, kF3, kF4, kF5}},
    {"F6-F12", {std::string("\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~")},
     {kF6, kF7, kF8, kF9, kF10, kF11, kF12}},
    {"modified keys are the plain keys",
     {std::string("\x1b[1;5A\x1b[1;2B\x1b[1;3H\x1b[3;5~\x1b[21;2~\x1b[1;2P\x1bO5C")},
     {kUp, kDown, kHome, kDel, kF10, kF1, kRight}},
    {"rxvt modified keys", {std::string("\x1b[a\x1b[2^\x1b[3$\x1bOd")}, {kUp, kIns, kDel, kLeft}},
    {"keypad in application mode", {std::string("\x1bOp\x1bOy\x1bOk\x1bOM")},
     {Ascii('0'), Ascii('9'), Ascii('+'), kEnter}},
    {"shift tab", {std::string("\x1b[Z")}, {Extended(15)}},
    {"modifyOtherKeys and CSI u", {std::string("\x1b[27;5;13~\x1b[97;5u")}, {kEnter, Ascii('a')}},
    {"unknown sequences are swallowed whole",
     {std::string("\x1b[99~x\x1b[<0;10;5Mx\x1b[?1;2cx\x1b[I\x1b[Ox\x1b[1 qx\x1bOzx")},
     {Ascii('x'), Ascii('x'), Ascii('x'), Ascii('x'), Ascii('x'), Ascii('x')}},
    {"a sequence cut short keeps the next key", {std::string("\x1b[1;\x1b[Ay")}, {kUp, Ascii('y')}},
    {"a sequence cut short by silence", {std::string("\x1b[1;"), Gap{200}, std::string("y")},
     {Ascii('y')}},
    {"Esc alone", {std::string("\x1b"), Gap{2000}, std::string("a")}, {kEsc, Ascii('a')}},
    {"Esc at the end of the input", {std::string("\x1b")}, {kEsc}},
    {"Esc then a digit within a second", {std::string("\x1b"), Gap{300}, std::string("1"),
      std::string("\x1b"), Gap{900}, std::string("0"), std::string("\x1b"), Gap{500}, std::string("9")},
     {kF1, kF10, kF9}},
    {"Esc then a digit a second later is two keys", {std::string("\x1b"), Gap{1200}, std::string("1")},
     {kEsc, Ascii('1')}},
    {"Esc then another key is Esc and that key", {std::string("\x1b"), Gap{300}, std::string("a")},
     {kEsc, Ascii('a')}},
    {"Esc then a recognised key", {std::string("\x1b"), Gap{300}, kUp}, {kEsc, kUp}},
    {"Esc then a sequence", {std::string("\x1b"), Gap{300}, std::string("\x1b[B")}, {kEsc, kDown}},
    {"Esc Esc then a digit", {std::string("\x1b"), Gap{300}, std::string("\x1b"), Gap{300},
      std::string("2")}, {kEsc, kF2}},
    {"Esc then a late bracket is not a sequence", {std::string("\x1b"), Gap{300}, std::string("[A")},
     {kEsc, Ascii('['), Ascii('A')}},
    {"Alt with a letter", {std::string("\x1bx")}, {kEsc, Ascii('x')}},
    {"Alt with a digit", {std::string("\x1b" "5")}, {kF5}},
};

class KeyDecoderCases : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderCases, InputGivesKeys) {
  const Case& c = GetParam();
  ScriptedInput input(c.input);
  // One decoder serves the whole case, as it carries state between reads: for Esc followed by a,
  // the first Read has to take the a to decide on Esc, and the second hands it out.
  KeyDecoder decoder(kSequenceMs);
  for (std::size_t i = 0; i < c.keys.size(); ++i) {
    KeyCode key = decoder.Read(input);
    EXPECT_EQ(key, c.keys[i]) << "key " << i << ": got " << int(key.ch) << "/" << int(key.scan);
  }
  // Fails if the decoder stopped early, with part of a swallowed sequence still to come.
  EXPECT_TRUE(input.AtEnd());
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(KeyDecoderTest, WaitsForeverOnlyForTheFirstByte) {
  ScriptedInput input({std::string("\x1b[A")});
  KeyDecoder decoder(kSequenceMs);
  EXPECT_EQ(decoder.Read(input), kUp);
  // Next throws on an empty script for an endless wait alone. So this Read, with nothing pending,
  // waits without limit, while the one before made no such wait after its last byte.
  EXPECT_THROW(decoder.Read(input), std::runtime_error);
}

TEST(KeyOfCapabilityTest, ModifiedKeysOfTerminfo) {
  // The trailing digit names the modifiers held and does not change the result: kUP5 and kUP are
  // both the plain Up. A name with no key behind it, such as kxIN, gives nullopt.
  EXPECT_EQ(KeyOfCapability("kUP5"), kUp);
  EXPECT_EQ(KeyOfCapability("kUP"), kUp);
  EXPECT_EQ(KeyOfCapability("kDN3"), kDown);
  EXPECT_EQ(KeyOfCapability("kLFT2"), kLeft);
  EXPECT_EQ(KeyOfCapability("kRIT7"), kRight);
  EXPECT_EQ(KeyOfCapability("kHOM5"), kHome);
  EXPECT_EQ(KeyOfCapability("kEND6"), kEnd);
  EXPECT_EQ(KeyOfCapability("kPRV3"), kPgUp);
  EXPECT_EQ(KeyOfCapability("kNXT5"), kPgDn);
  EXPECT_EQ(KeyOfCapability("kIC5"), kIns);
  EXPECT_EQ(KeyOfCapability("kDC3"), kDel);
  EXPECT_EQ(KeyOfCapability("kpADD"), Ascii('+'));
  EXPECT_EQ(KeyOfCapability("kxIN"), std::nullopt);
  EXPECT_EQ(KeyOfCapability(""), std::nullopt);
}

TEST(KeyOfFunctionTest, ModifiedFunctionKeysAreThePlainOnes) {
  EXPECT_EQ(KeyOfFunction(1), kF1);
  EXPECT_EQ(KeyOfFunction(10), kF10);
  EXPECT_EQ(KeyOfFunction(11), kF11);
  EXPECT_EQ(KeyOfFunction(12), kF12);
  // Numbers above 12 repeat the twelve keys in blocks, one per modifier set: 22 is 12 + 10, so
  // F10, and 60 is 4 * 12 + 12, so F12. The range ends after five blocks.
  EXPECT_EQ(KeyOfFunction(13), kF1);
  EXPECT_EQ(KeyOfFunction(22), kF10);
  EXPECT_EQ(KeyOfFunction(60), kF12);
  EXPECT_EQ(KeyOfFunction(0), std::nullopt);
  EXPECT_EQ(KeyOfFunction(61), std::nullopt);
}

}  // namespace
}  // namespace console
