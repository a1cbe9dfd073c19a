#include "editor/account_search.h"

#include <algorithm>

#include "editor/sysop_questions.h"

namespace editor {

namespace {

common::RecordFile<door::AccountRecord> OpenAccounts() {
  return common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
}

}  // namespace

AccountReader::AccountReader() {
  auto file = OpenAccounts();
  count_ = file.Count();
  file.Close();
}

bool AccountReader::Next(door::AccountRecord& record) {
  if (next_ >= count_) {
    Release();
    return false;
  }
  if (!file_) {
    file_.emplace(OpenAccounts());
    // A rewrite (the nightly run, a delete) may have made it shorter.
    count_ = std::min(count_, file_->Count());
    if (next_ >= count_) {
      Release();
      return false;
    }
    file_->Seek(next_);
  }
  file_->Read(record);
  ++next_;
  return true;
}

void AccountReader::Release() {
  if (!file_) return;
  file_->Close();
  file_.reset();
}

Offer OfferMatches(console::Console& con, std::string_view key, std::string_view question,
                   door::AccountRecord& record, std::int32_t& number) {
  AccountReader reader;
  while (reader.Next(record)) {
    if (!door::MatchesSearchKey(record, key)) continue;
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
