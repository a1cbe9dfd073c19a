#pragma once

// The editor's record forms (account, limit record, configuration) as tables:
// each field names its label, row, width, case mode and the record's member
// it shows. RunForm draws the form and runs the one field loop of all three:
// Up and Down (and Enter) move between the fields, round from the last to the
// first, and F10 closes. A value is stored in the record as its field is
// left, before the key that left it is acted on, so F10 keeps the change made
// in the field it was pressed in.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/record_fields.h"
#include "common/text.h"
#include "console/color_scheme.h"
#include "console/edit_field.h"

namespace console {
class Console;
}

namespace editor {

// How wide the field editor's field is.
enum class WidthRule {
  kFixed,
  // A number typed in `width` cells, but one whose digits need more gets a
  // field that holds them all: cut to the field, it would change as soon as
  // the sysop passed through.
  kHoldsEveryDigit,
};

template <typename Record>
struct FormField {
  // Written from column 1; the value stands just after it, where it is edited.
  std::string_view label;
  int row;
  int width;
  WidthRule width_rule;
  console::FieldMode mode;
  // Blanks written over the value once the field is left, so that the field
  // editor's last display is wiped (one more than the field, where that is
  // more: a grown field); 0: the value is written over it as it is.
  int clear;
  // The text handed to the field editor, and how the edited text is stored;
  // a field without `store` is shown only and never has the cursor.
  std::string (*text)(const Record&);
  void (*store)(Record&, const std::string&) = nullptr;
  // The value as the form shows it, where that is not its text (a mask).
  std::string (*shown)(const Record&) = nullptr;
  char fill = ' ';

  int Column() const { return static_cast<int>(label.size()) + 1; }
  std::string Shown(const Record& record) const { return shown ? shown(record) : text(record); }
};

// A row of the form that is no field's. Rows 1 and 2, the help lines, are
// every form's.
struct FormText {
  int row;
  std::string_view text;
};

template <typename Record>
struct Form {
  // The form's text; the values are redrawn in the field editor's
  // fgLightGray once they are left.
  std::uint8_t console::ColorScheme::*foreground;
  std::span<const FormText> texts;
  // How many rows are written from row 1; the rows that are neither a text's
  // nor a field's are empty.
  int rows;
  std::span<const FormField<Record>> fields;
};

namespace form_detail {

template <typename Class, typename Member>
Class ClassOf(Member Class::*);
template <auto member>
using RecordOf = decltype(ClassOf(member));

inline std::int32_t ValueOf(const common::Int32LE& value) { return value.Get(); }
inline std::int32_t ValueOf(std::uint8_t value) { return value; }

template <auto member>
std::string DecimalOf(const RecordOf<member>& record) {
  return common::DecimalText(ValueOf(record.*member));
}

// ReadNumber's value, which stores 0 for a text that is not a number; a byte
// keeps the value's low 8 bits, and then a value above `ceiling` stores it.
template <auto member, std::int32_t ceiling>
void StoreNumber(RecordOf<member>& record, const std::string& text) {
  auto& field = record.*member;
  std::int32_t value = common::ReadNumber(text);
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, std::uint8_t>) {
    value = static_cast<std::uint8_t>(value);
    field = static_cast<std::uint8_t>(value > ceiling ? ceiling : value);
  } else {
    field.Set(value > ceiling ? ceiling : value);
  }
}

template <auto member>
std::string TextOf(const RecordOf<member>& record) {
  return (record.*member).Get();
}

template <auto member, bool trimmed>
void StoreText(RecordOf<member>& record, const std::string& text) {
  (record.*member).Set(trimmed ? common::TrimText(text) : text);
}

template <auto member, char mask>
std::string MaskOf(const RecordOf<member>& record) {
  return common::Replicate(static_cast<int>((record.*member).Length()), mask);
}

template <auto member>
std::string YesNoOf(const RecordOf<member>& record) {
  return record.*member != 0 ? "Y" : "N";
}

template <auto member>
void StoreYesNo(RecordOf<member>& record, const std::string& text) {
  record.*member = text == "Y" ? 1 : 0;
}

}  // namespace form_detail

// A whole number: its decimal text is edited, and the text read as a number
// (ReadNumber) is stored.
template <auto member, std::int32_t ceiling = std::numeric_limits<std::int32_t>::max()>
constexpr FormField<form_detail::RecordOf<member>> NumberField(std::string_view label, int row,
                                                               int width, console::FieldMode mode,
                                                               int clear) {
  return {label, row, width, WidthRule::kHoldsEveryDigit, mode, clear,
          &form_detail::DecimalOf<member>, &form_detail::StoreNumber<member, ceiling>};
}

// A counted text, stored as the field editor leaves it or trimmed.
enum class Trim { kNo, kYes };
template <auto member, Trim trim>
constexpr FormField<form_detail::RecordOf<member>> TextField(std::string_view label, int row,
                                                             int width, console::FieldMode mode,
                                                             int clear) {
  return {label, row, width, WidthRule::kFixed, mode, clear, &form_detail::TextOf<member>,
          &form_detail::StoreText<member, trim == Trim::kYes>};
}

// A trimmed counted text that never reaches the screen: the form shows one
// `mask` per character, and so does the field editor while it is typed.
template <auto member, char mask>
constexpr FormField<form_detail::RecordOf<member>> MaskedField(std::string_view label, int row,
                                                               int width, console::FieldMode mode,
                                                               int clear) {
  return {label, row, width, WidthRule::kFixed, mode, clear, &form_detail::TextOf<member>,
          &form_detail::StoreText<member, true>, &form_detail::MaskOf<member, mask>, mask};
}

// A byte shown as "Y" or "N"; only "Y" stores yes (1), anything else no (0).
template <auto member>
constexpr FormField<form_detail::RecordOf<member>> YesNoField(std::string_view label, int row,
                                                              console::FieldMode mode, int clear) {
  return {label, row, 1, WidthRule::kFixed, mode, clear, &form_detail::YesNoOf<member>,
          &form_detail::StoreYesNo<member>};
}

// A counted text the form shows and never edits.
template <auto member>
constexpr FormField<form_detail::RecordOf<member>> ShownField(std::string_view label, int row) {
  return {label, row, 0, WidthRule::kFixed, console::FieldMode::kAsTyped, 0,
          &form_detail::TextOf<member>};
}

namespace form_detail {

// The parts of RunForm that do not depend on the record. `lines` holds the
// text of each row from row 1.
void DrawForm(console::Console& con, std::uint8_t console::ColorScheme::*foreground,
              const std::vector<std::string>& lines);
console::ExitCode EditValue(console::Console& con, int column, int row, std::string& text,
                            int width, char fill, console::FieldMode mode);
void RedrawValue(console::Console& con, int column, int row, int clear, int width,
                 const std::string& shown);

// The field the key that left `field` moves the cursor to: Up the one
// before, Enter and Down the one after, round from the last to the first;
// fields that are shown only are passed over.
template <typename Record>
std::size_t NextField(std::span<const FormField<Record>> fields, std::size_t field,
                      console::ExitCode exit_code) {
  const std::size_t count = fields.size();
  do field = exit_code == console::ExitCode::kUp ? (field + count - 1) % count : (field + 1) % count;
  while (fields[field].store == nullptr);
  return field;
}

}  // namespace form_detail

template <typename Record>
console::ExitCode EditFormField(console::Console& con, const FormField<Record>& f,
                                Record& record) {
  std::string text = f.text(record);
  const int width = f.width_rule == WidthRule::kHoldsEveryDigit
                        ? std::max(f.width, static_cast<int>(text.size()))
                        : f.width;
  const console::ExitCode exit_code =
      form_detail::EditValue(con, f.Column(), f.row, text, width, f.fill, f.mode);
  f.store(record, text);
  form_detail::RedrawValue(con, f.Column(), f.row, f.clear, width, f.Shown(record));
  return exit_code;
}

// Draws the form for `record` on a cleared screen and runs the field loop
// from the first field the cursor can reach until F10.
template <typename Record>
void RunForm(console::Console& con, const Form<Record>& form, Record& record) {
  std::vector<std::string> lines(static_cast<std::size_t>(form.rows));
  lines[0] = "Use the Up and Down cursor keys to move between fields.";
  lines[1] = "Press F10 to exit.";
  for (const FormText& t : form.texts) lines[static_cast<std::size_t>(t.row - 1)] = t.text;
  for (const FormField<Record>& f : form.fields)
    lines[static_cast<std::size_t>(f.row - 1)] = std::string(f.label) + f.Shown(record);
  form_detail::DrawForm(con, form.foreground, lines);

  std::size_t field = form_detail::NextField(form.fields, form.fields.size() - 1,
                                             console::ExitCode::kDown);
  for (;;) {
    const console::ExitCode exit_code = EditFormField(con, form.fields[field], record);
    if (exit_code == console::ExitCode::kF10) return;
    field = form_detail::NextField(form.fields, field, exit_code);
  }
}

}  // namespace editor
