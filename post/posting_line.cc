#include "post/posting_line.h"

#include <algorithm>

#include "common/text.h"

namespace post {

PostingLine ParsePostingLine(std::string_view raw) {
  PostingLine posting;
  std::string line = common::TrimText(raw);
  if (line.empty()) return posting;
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) {
    posting.kind = PostingLine::Kind::kNoName;
    return posting;
  }
  posting.kind = PostingLine::Kind::kPosting;
  posting.name = common::ProperText(std::string_view(line).substr(0, std::min(colon, kPostingNameLength)));
  posting.amount = common::ReadNumber(common::TrimText(std::string_view(line).substr(colon + 1)));
  return posting;
}

}  // namespace post
