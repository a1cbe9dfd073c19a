#include "editor/account_search.h"

#include <algorithm>
#include <cstring>

#include "editor/sysop_questions.h"

namespace editor {

namespace {

// About 75 KB: a walk costs one read per few hundred records, and the run
// stays in the cache while it is tested.
constexpr std::size_t kRunRecords = 512;
// About 16 MB of the file mapped at a time.
constexpr std::int32_t kWindowRecords = 108'000;

static_assert(alignof(door::AccountRecord) == 1, "records are tested where they lie in the mapping");

bool AnyRecord(const door::AccountRecord&, std::string_view) { return true; }

common::RecordFile<door::AccountRecord> OpenAccounts() {
  return common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
}

}  // namespace

AccountReader::AccountReader() {
  auto file = OpenAccounts();
  count_ = file.Count();
  file.Close();
}

bool AccountReader::Open() {
  if (next_ >= count_) {
    Release();
    return false;
  }
  if (file_) return true;
  file_.emplace(OpenAccounts());
  // A rewrite (the nightly run, a delete) may have made it shorter.
  count_ = std::min(count_, file_->Count());
  if (next_ >= count_) {
    Release();
    return false;
  }
  file_->Seek(next_);
  return true;
}

bool AccountReader::MapWindow() {
  if (window_ && next_ >= window_first_ && next_ < window_end_) return true;
  window_.reset();
  const std::int32_t end = std::min(count_, next_ + kWindowRecords);
  window_.emplace(file_->Descriptor(), static_cast<std::int64_t>(next_) * sizeof(door::AccountRecord),
                  static_cast<std::size_t>(end - next_) * sizeof(door::AccountRecord));
  if (!window_->Mapped()) {
    window_.reset();
    return false;
  }
  window_first_ = next_;
  window_end_ = end;
  return true;
}

const door::AccountRecord* AccountReader::Next() { return NextMatch(AnyRecord, {}); }

const door::AccountRecord* AccountReader::NextMatch(Match matches, std::string_view key) {
  // What was read ahead into the buffer is tested first.
  while (taken_ < run_.size()) {
    ++next_;
    const door::AccountRecord& record = run_[taken_++];
    if (matches(record, key)) return &record;
  }
  while (Open()) {
    if (MapWindow()) {
      const char* const first = window_->Data() + static_cast<std::size_t>(next_ - window_first_) * sizeof(door::AccountRecord);
      const std::int32_t from = next_;
      const std::int32_t end = window_end_;
      std::int32_t found = -1;
      common::ReadGuarded(*window_, file_->Name(), [&] {
        for (std::int32_t n = from; n < end; ++n) {
          const auto* record = reinterpret_cast<const door::AccountRecord*>(
              first + static_cast<std::size_t>(n - from) * sizeof(door::AccountRecord));
          if (matches(*record, key)) {
            std::memcpy(static_cast<void*>(&match_), record, sizeof match_);
            found = n;
            return;
          }
        }
      });
      if (found >= 0) {
        next_ = found + 1;
        return &match_;
      }
      next_ = end;
      continue;
    }
    run_.resize(std::min<std::size_t>(kRunRecords, static_cast<std::size_t>(count_ - next_)));
    file_->Seek(next_);
    file_->ReadRun(run_.data(), run_.size());
    taken_ = 0;
    while (taken_ < run_.size()) {
      ++next_;
      const door::AccountRecord& record = run_[taken_++];
      if (matches(record, key)) return &record;
    }
  }
  return nullptr;
}

void AccountReader::Release() {
  window_.reset();
  run_.clear();
  taken_ = 0;
  if (!file_) return;
  file_->Close();
  file_.reset();
}

Offer OfferMatches(console::Console& con, std::string_view key, std::string_view question,
                   door::AccountRecord& record, std::int32_t& number) {
  AccountReader reader;
  while (const door::AccountRecord* read = reader.NextMatch(door::MatchesSearchKey, key)) {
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
