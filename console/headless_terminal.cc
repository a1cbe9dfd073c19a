/*
 * Feeds scripted keys to the screens first in, first out, with a text split into one key per byte.
 */
#include "console/headless_terminal.h"

namespace console {

void HeadlessTerminal::Type(std::string_view text) {
  for (char c : text) keys_.push_back(Ascii(static_cast<std::uint8_t>(c)));
}

void HeadlessTerminal::Type(std::initializer_list<ScriptStep> script) {
  for (const ScriptStep& step : script) {
    if (const auto* text = std::get_if<std::string_view>(&step))
      Type(*text);
    else
      Press(std::get<KeyCode>(step));
  }
}

KeyCode HeadlessTerminal::ReadKey() {
  // Runs before the empty check, so the callback can still add keys.
  if (on_wait_) on_wait_();
  if (keys_.empty()) throw ScriptExhausted();
  KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace console
