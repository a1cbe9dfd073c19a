#include "batch/user_list.h"

#include <cstdio>
#include <optional>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_file.h"

namespace batch {

namespace {

// Some editors open a UTF-8 file with the byte order mark; it names no one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string LineRefusal(std::int64_t number, std::string_view why) {
  return "Line " + common::DecimalText(number) + " of the user list " + std::string(why) +
         ".  Nothing changed.";
}

}  // namespace

ListedName NameOfListLine(std::string_view line) {
  ListedName listed;
  for (std::size_t at = 0; at < line.size();) {
    std::optional<common::Utf8Character> character = common::DecodeUtf8(line.substr(at));
    if (!character) {
      listed.name.assign(line);
      listed.lacking = 0;
      return listed;
    }
    at += character->length;
    if (listed.lacking != 0) continue;  // still to see whether the line is UTF-8 at all
    if (std::optional<unsigned char> byte = common::UnicodeToCp437(character->code))
      listed.name += static_cast<char>(*byte);
    else
      listed.lacking = character->code;
  }
  if (listed.lacking != 0) listed.name.clear();
  return listed;
}

UserList ReadUserList(std::string_view name) {
  UserList list;
  common::TextReader reader =
      name == "-" ? common::TextReader::StandardInput("standard input") : common::TextReader::Open(name);
  std::string line;
  for (std::int64_t number = 1; reader.ReadLine(line); ++number) {
    if (reader.LineCut()) {
      list.refusal = LineRefusal(number, "is longer than " +
                                             common::DecimalText(common::TextReader::kMaxLineLength) +
                                             " bytes");
      return list;
    }
    std::string_view text = line;
    if (number == 1 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    ListedName listed = NameOfListLine(text);
    if (listed.lacking != 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(listed.lacking));
      list.refusal = LineRefusal(number, "holds " + std::string(code) + ", which code page 437 lacks");
      return list;
    }
    // The user-file rule: TrimText, then ProperText, which the key table
    // applies itself; a name longer than an account name's room matches no
    // account.
    std::string_view user = common::TrimmedView(listed.name);
    if (user.empty()) continue;
    ++list.users.named;
    if (user.size() <= door::kAccountNameLength) list.users.keys.Insert(user);
  }
  reader.Close();
  return list;
}

}  // namespace batch
