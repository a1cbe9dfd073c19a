#include "editor/account_search.h"

#include <algorithm>

#include "editor/sysop_questions.h"

namespace editor {

namespace {

// About 75 KB: a walk costs one read per few hundred records, and the run
// stays in the cache while it is tested.
constexpr std::size_t kRunRecords = 512;

common::RecordFile<door::AccountRecord> OpenAccounts() {
  return common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
}

}  // namespace

AccountReader::AccountReader() {
  auto file = OpenAccounts();
  count_ = file.Count();
  file.Close();
}

const door::AccountRecord* AccountReader::Next() {
  if (taken_ < run_.size()) {
    ++next_;
    return &run_[taken_++];
  }
  if (next_ >= count_) {
    Release();
    return nullptr;
  }
  if (!file_) {
    file_.emplace(OpenAccounts());
    // A rewrite (the nightly run, a delete) may have made it shorter.
    count_ = std::min(count_, file_->Count());
    if (next_ >= count_) {
      Release();
      return nullptr;
    }
    file_->Seek(next_);
  }
  run_.resize(std::min<std::size_t>(kRunRecords, static_cast<std::size_t>(count_ - next_)));
  file_->ReadRun(run_.data(), run_.size());
  taken_ = 0;
  ++next_;
  return &run_[taken_++];
}

void AccountReader::Release() {
  run_.clear();
  taken_ = 0;
  if (!file_) return;
  file_->Close();
  file_.reset();
}

Offer OfferMatches(console::Console& con, std::string_view key, std::string_view question,
                   door::AccountRecord& record, std::int32_t& number) {
  AccountReader reader;
  while (const door::AccountRecord* read = reader.Next()) {
    if (!door::MatchesSearchKey(*read, key)) continue;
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
