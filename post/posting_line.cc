/*
 * Splits a line at its first colon into views of the caller's text, which must outlive the result.
 */
#include "post/posting_line.h"

#include <algorithm>

#include "common/text.h"
#include "door/account.h"

namespace post {

namespace {

std::string_view Trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

}  // namespace

PostingLine ParsePostingLine(std::string_view raw) {
  PostingLine posting;
  std::string_view line = Trimmed(raw);  // TrimText, without the copy
  if (line.empty()) return posting;
  // Later colons stay in the amount: "a:b:5" gives the name "a" and hands "b:5" to ReadNumber.
  std::size_t colon = line.find(':');
  // The line is already trimmed, so "  :30" has its colon at 0 and counts as nameless.
  if (colon == std::string_view::npos || colon == 0) {
    posting.kind = PostingLine::Kind::kNoName;
    return posting;
  }
  posting.kind = PostingLine::Kind::kPosting;
  posting.name = line.substr(0, std::min(colon, door::kAccountNameLength));
  posting.amount = common::ReadNumber(Trimmed(line.substr(colon + 1)));
  return posting;
}

}  // namespace post
