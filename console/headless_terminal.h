#pragma once

// A terminal without a terminal: keys come from a script, every presented
// frame is kept, pauses are recorded instead of slept. A screen that reads a
// key past the end of its script throws ScriptExhausted, so no test can hang.

#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class ScriptExhausted : public std::logic_error {
 public:
  ScriptExhausted() : std::logic_error("the key script ran out: the screen wants more keys") {}
};

// One step of a key script: a text (each byte one key) or one key.
using ScriptStep = std::variant<std::string_view, KeyCode>;

class HeadlessTerminal : public Terminal {
 public:
  HeadlessTerminal() = default;
  explicit HeadlessTerminal(std::initializer_list<ScriptStep> script) { Type(script); }

  // Appends keys to the script.
  void Type(std::initializer_list<ScriptStep> script);
  void Type(std::string_view text);
  void Press(KeyCode key) { keys_.push_back(key); }
  // Called each time the screen waits, for a key (before it is taken from
  // the script) or a pause: a test looks there at what the screen holds
  // while the sysop would be reading or typing.
  void OnWait(std::function<void()> callback) { on_wait_ = std::move(callback); }

  void Present(const Screen& screen) override { frames_.push_back(screen); }
  KeyCode ReadKey() override;
  void Pause(int milliseconds) override {
    if (on_wait_) on_wait_();
    pauses_.push_back(milliseconds);
  }
  void Bell() override { ++bells_; }

  std::size_t KeysLeft() const { return keys_.size(); }
  const std::vector<Screen>& Frames() const { return frames_; }
  const std::vector<int>& Pauses() const { return pauses_; }
  int Bells() const { return bells_; }

 private:
  std::deque<KeyCode> keys_;
  std::function<void()> on_wait_;
  std::vector<Screen> frames_;
  std::vector<int> pauses_;
  int bells_ = 0;
};

}  // namespace console
