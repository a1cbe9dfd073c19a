/*
 * Runs a one-line edit as a loop over single keys. Each call builds a FieldEditor that takes the
 * cursor's place as the field's origin, normalises and draws the text, handles keys until one
 * yields an exit code, then repaints the field in the resting colours. Edits go straight into the
 * caller's string, so every exit keeps them and there is no cancel. Handlers share the position
 * and the insert flag, and keep the position between 1 and length + 1.
 */
#include "console/edit_field.h"

#include <algorithm>
#include <optional>

#include "common/text.h"
#include "console/console.h"
#include "console/keys.h"

namespace console {

namespace {

constexpr int kCursorNormal = 0;
constexpr int kCursorBlock = 2;

// One call's working state. `position` counts from 1 and runs to length + 1.
class FieldEditor {
 public:
  // The origin is read here, so the caller must place the cursor before the edit starts. A
  // negative width becomes 0, which gives a field that accepts no characters.
  FieldEditor(Console& con, std::string& text, int width, char fill, FieldMode mode)
      : con_(con),
        text_(text),
        width_(std::clamp(width, 0, static_cast<int>(common::kMaxText))),
        fill_(fill),
        mode_(mode),
        origin_column_(con.CursorColumn()),
        origin_row_(con.CursorRow()) {}

  ExitCode Run(int fg, int bg) {
    Enter(fg, bg);
    std::optional<ExitCode> exit_code;
    while (!exit_code) exit_code = HandleKey();
    Leave();
    return *exit_code;
  }

 private:
  int Length() const { return static_cast<int>(text_.size()); }
  // Only the display is masked; text_ keeps the real characters.
  char Shown(char ch) const { return fill_ == ' ' ? ch : fill_; }
  std::string ShownText() const {
    return fill_ == ' ' ? text_ : std::string(text_.size(), fill_);
  }
  void MoveToOrigin() { con_.MoveCursor(origin_column_, origin_row_); }
  void MoveToPosition() { con_.MoveCursor(origin_column_ + position_ - 1, origin_row_); }

  void Enter(int fg, int bg) {
    switch (mode_) {
      case FieldMode::kNumeric: text_ = common::NumericOnly(text_); break;
      case FieldMode::kUpper: text_ = common::UpperText(text_); break;
      case FieldMode::kLower: text_ = common::LowerText(text_); break;
      case FieldMode::kProper: text_ = common::ProperText(text_); break;
      case FieldMode::kAsTyped: break;
    }
    // A lone blank counts as an empty value, so typing starts in the first column. This and the
    // cut to width come after the mode's conversion and before position_ is derived from the final
    // length.
    if (text_ == " ") text_.clear();
    if (Length() > width_) text_.resize(width_);
    con_.SetForeground(fg);
    con_.SetBackground(bg);
    position_ = Length() + 1;
    Redraw();
  }

  // The colours are set before the redraw so that the whole field, blanks included, is repainted
  // in them. The shape is reset because Ins may have left the block cursor on.
  void Leave() {
    con_.SetForeground(con_.scheme.fgLightGray);
    con_.SetBackground(con_.bgNormal);
    position_ = Length() + 1;
    Redraw();
    con_.SetCursorShape(kCursorNormal);
  }

  // The whole field blanked, then the text (or its mask), the cursor at the
  // position.
  void Redraw() {
    MoveToOrigin();
    con_.WriteText(common::Spaces(width_));
    MoveToOrigin();
    con_.WriteGlyphs(ShownText());
    MoveToPosition();
  }

  char CaseRule(char ch) const {
    switch (mode_) {
      case FieldMode::kUpper: return common::UpperChar(ch);
      case FieldMode::kLower: return common::LowerChar(ch);
      case FieldMode::kProper:
        // position_ - 2 is the index of the character left of the cursor: after "john " the
        // position is 6, text_[4] is a blank, and a typed "s" is raised. Other letters stay as
        // typed.
        if (position_ == 1 || text_[position_ - 2] == ' ') return common::UpperChar(ch);
        return ch;
      case FieldMode::kNumeric:
      case FieldMode::kAsTyped: break;
    }
    return ch;
  }

  // The ExitCode when the key ends the edit.
  std::optional<ExitCode> HandleKey() {
    const char ch = CaseRule(static_cast<char>(con_.ReadKeyCode()));
    switch (static_cast<unsigned char>(ch)) {
      // The 0 announces an extended key; this second read fetches its code.
      case 0: return HandleExtended(con_.ReadKeyCode());
      case 13: return ExitCode::kEnter;
      // Esc is swallowed here; otherwise it would reach Type and could end up in the text.
      case 27: return std::nullopt;
      case 8:
        if (position_ > 1) {
          // At position 3 in "abc" this removes index 1, the "b", and the position becomes 2.
          text_.erase(position_ - 2, 1);
          --position_;
          Redraw();
        }
        return std::nullopt;
      default: Type(ch); return std::nullopt;
    }
  }

  std::optional<ExitCode> HandleExtended(int scan) {
    switch (scan) {
      case keys::kF10.scan: return ExitCode::kF10;
      case keys::kUp.scan: return ExitCode::kUp;
      case keys::kDown.scan: return ExitCode::kDown;
      case keys::kHome.scan: position_ = 1; break;
      case keys::kEnd.scan: position_ = Length() + 1; break;
      case keys::kLeft.scan:
        if (position_ > 1) --position_;
        break;
      case keys::kRight.scan:
        if (position_ <= Length()) ++position_;
        break;
      case keys::kIns.scan:
        // The shape is chosen from the old value, before the flip: leaving insert mode shows the
        // block, returning to it the underline.
        con_.SetCursorShape(insert_ ? kCursorBlock : kCursorNormal);
        insert_ = !insert_;
        break;
      case keys::kDel.scan:
        if (position_ <= Length()) {
          // Deletes under the cursor, so the position stays and the rest of the text moves left.
          text_.erase(position_ - 1, 1);
          Redraw();
        }
        break;
      default: break;
    }
    MoveToPosition();
    return std::nullopt;
  }

  void Type(char ch) {
    // Checks single characters, not the number as a whole: "1-2." can be typed.
    if (mode_ == FieldMode::kNumeric && !((ch >= '0' && ch <= '9') || ch == '-' || ch == '.')) return;
    if (position_ == Length() + 1) {
      // A full field takes nothing more at its end, in either mode.
      if (Length() >= width_) return;
      text_ += ch;
      con_.WriteGlyphs(std::string(1, Shown(ch)));
      ++position_;
    } else if (insert_) {
      text_.insert(text_.begin() + (position_ - 1), ch);
      // Inserting into a full field drops its last character: width 4, "abcd", "x" at position 2
      // gives "axbc".
      if (Length() > width_) text_.resize(width_);
      Redraw();
      // Redraw left the cursor at the old position, so it has to be moved again after the step.
      ++position_;
      MoveToPosition();
    } else {
      // Overwriting keeps the length, so drawing the one glyph is enough.
      text_[position_ - 1] = ch;
      con_.WriteGlyphs(std::string(1, Shown(ch)));
      ++position_;
    }
  }

  Console& con_;
  std::string& text_;
  const int width_;
  const char fill_;
  const FieldMode mode_;
  const int origin_column_;
  const int origin_row_;
  int position_ = 1;
  bool insert_ = true;
};

}  // namespace

FieldMode FieldModeOf(char letter) {
  switch (common::UpperChar(letter)) {
    case '#': return FieldMode::kNumeric;
    case 'U': return FieldMode::kUpper;
    case 'L': return FieldMode::kLower;
    case 'P': return FieldMode::kProper;
    default: return FieldMode::kAsTyped;
  }
}

// The editor lives for one call, so every edit starts in insert mode with the cursor behind the
// text.
ExitCode EditField(Console& con, std::string& text, int fg, int bg, int width, char fill,
                   FieldMode mode) {
  return FieldEditor(con, text, width, fill, mode).Run(fg, bg);
}

}  // namespace console
