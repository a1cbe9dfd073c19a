/*
 * Walks the account file in runs read into one buffer and puts the matching records to the sysop
 * one at a time. NextMatch tests what is left of the buffer, then has Open ready the file and
 * reads the next run from next_. Since next_ counts records tested, not records read, Release can
 * drop the untested rest and the walk resumes just after the last record given.
 */
#include "editor/account_search.h"

#include <algorithm>

#include "editor/sysop_questions.h"

namespace editor {

namespace {

bool AnyRecord(const door::AccountRecord&, std::string_view) { return true; }

common::RecordFile<door::AccountRecord> OpenAccounts() {
  return common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
}

}  // namespace

AccountReader::AccountReader(WalkShape shape) : shape_(shape) {
  auto file = OpenAccounts();
  count_ = file.Count();
  file.Close();
}

AccountReader::AccountReader(common::RecordFile<door::AccountRecord>& file, WalkShape shape)
    : shape_(shape), file_(&file), count_(file.Count()) {}

bool AccountReader::Open() {
  if (next_ >= count_) {
    Release();
    return false;
  }
  if (file_) return true;
  file_ = &owned_.emplace(OpenAccounts());
  // A rewrite (the nightly run, a delete) may have made it shorter.
  count_ = std::min(count_, file_->Count());
  // With next_ at 60 and a count of 100 cut to 50, the walk ends here; records appended meanwhile
  // are not visited.
  if (next_ >= count_) {
    Release();
    return false;
  }
  return true;
}

const door::AccountRecord* AccountReader::TestRun(Match matches, std::string_view key) {
  while (taken_ < run_size_) {
    ++next_;
    const door::AccountRecord& record = run_[static_cast<std::size_t>(taken_++)];
    if (matches(record, key)) return &record;
  }
  return nullptr;
}

const door::AccountRecord* AccountReader::Next() { return NextMatch(AnyRecord, {}); }

const door::AccountRecord* AccountReader::NextMatch(Match matches, std::string_view key) {
  // What was read ahead is tested first.
  if (const door::AccountRecord* record = TestRun(matches, key)) return record;
  std::int32_t run = std::min(shape_.first_run_records, shape_.run_records);
  while (Open()) {
    const std::int32_t take = std::min(run, count_ - next_);
    run_.resize(static_cast<std::size_t>(shape_.run_records));
    // Emptied before the read, so that a read that throws leaves no half-filled run to hand out.
    run_size_ = taken_ = 0;
    file_->Seek(next_);
    file_->ReadRun(run_.data(), static_cast<std::size_t>(take));
    run_size_ = take;
    run = std::min(2 * run, shape_.run_records);
    if (const door::AccountRecord* record = TestRun(matches, key)) return record;
  }
  return nullptr;
}

void AccountReader::Release() {
  run_size_ = 0;
  taken_ = 0;
  // For a caller's file owned_ is empty: file_ stays set, and the next call reads on through it.
  if (!owned_) return;
  file_ = nullptr;
  owned_->Close();
  owned_.reset();
}

Offer OfferMatches(console::Console& con, std::string_view key, std::string_view question,
                   door::AccountRecord& record, std::int32_t& number) {
  AccountReader reader;
  while (const door::AccountRecord* read = reader.NextMatch(door::MatchesSearchKey, key)) {
    // Copied first, because Release ends the life of what read points to.
    record = *read;
    reader.Release();
    const char answer = AskAboutMatch(con, record, question);
    if (answer == 'Q') return Offer::kQuit;
    if (answer == 'Y') {
      number = reader.Number();
      return Offer::kAccepted;
    }
  }
  return Offer::kNoneAccepted;
}

}  // namespace editor
