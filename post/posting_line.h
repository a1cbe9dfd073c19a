#pragma once

// One line of THEBANK.EXT taken apart: an account name, a colon and a signed
// number of minutes («John Smith:30», «  mary ann: -15 »).

#include <cstdint>
#include <string_view>

namespace post {

struct PostingLine {
  enum class Kind {
    kBlank,    // nothing but blanks: skipped without a word
    kNoName,   // no colon, or nothing before the first one: not applied
    kPosting,
  };
  Kind kind = Kind::kBlank;
  // The characters before the first colon, cut to an account name's room
  // (door::kAccountNameLength), as written: the posting's name is their
  // ProperText. Not trimmed: a blank just before the colon belongs to the
  // name. A view into the line.
  std::string_view name;
  // The text after the colon by ReadNumber; anything that is not a number
  // posts 0.
  std::int32_t amount = 0;
};

// Takes a line apart without copying it: the result views into `line`.
PostingLine ParsePostingLine(std::string_view line);

}  // namespace post
