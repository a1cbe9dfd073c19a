#include "editor/form.h"

#include "console/console.h"

namespace editor::form_detail {

namespace {

// A row keeps to its screen row: a text of 60 characters after its label
// would run past column 80 and push every later row down.
constexpr std::size_t kRowWidth = 79;

}  // namespace

void DrawForm(console::Console& con, std::uint8_t console::ColorScheme::*foreground,
              const std::vector<std::string>& lines) {
  con.SetWindow(1, 1, console::kColumns, console::kRows);
  con.SetForeground(con.scheme.*foreground);
  con.SetBackground(con.scheme.bgBlue);
  con.ClearWindow();
  for (const std::string& line : lines)
    con.WriteLine(std::string_view(line).substr(0, kRowWidth));
}

console::ExitCode EditValue(console::Console& con, int column, int row, std::string& text,
                            int width, char fill, console::FieldMode mode) {
  con.MoveCursor(column, row);
  return console::EditField(con, text, con.scheme.fgBlack, con.scheme.bgGray, width, fill, mode);
}

// In the foreground the field editor leaves (fgLightGray) on the form's blue.
void RedrawValue(console::Console& con, int column, int row, int clear, int width,
                 const std::string& shown) {
  con.MoveCursor(column, row);
  con.SetBackground(con.scheme.bgBlue);
  if (clear > 0) {
    con.WriteLine(common::Spaces(std::max(clear, width + 1)));
    con.MoveCursor(column, row);
  }
  con.WriteLine(shown);
}

}  // namespace editor::form_detail
