#include "editor/account_search.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

#include "editor/sysop_questions.h"

namespace editor {

namespace {

bool AnyRecord(const door::AccountRecord&, std::string_view) { return true; }

common::RecordFile<door::AccountRecord> OpenAccounts() {
  return common::RecordFile<door::AccountRecord>::Open(door::kAccountFileName);
}

void LowerTo(std::atomic<std::int32_t>& value, std::int32_t to) {
  std::int32_t was = value.load(std::memory_order_relaxed);
  while (to < was && !value.compare_exchange_weak(was, to, std::memory_order_relaxed)) {
  }
}

}  // namespace

int WalkShape::DefaultWorkers() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

AccountReader::AccountReader(WalkShape shape) : shape_(shape) {
  auto file = OpenAccounts();
  count_ = file.Count();
  file.Close();
}

AccountReader::AccountReader(const common::RecordFile<door::AccountRecord>& file, WalkShape shape)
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
  if (next_ >= count_) {
    Release();
    return false;
  }
  return true;
}

void AccountReader::ReadInto(Run& run, std::int32_t first, std::int32_t count) {
  run.records.resize(static_cast<std::size_t>(shape_.piece_records));
  run.size = 0;
  file_->ReadRunAt(run.records.data(), static_cast<std::size_t>(count), first);
  run.size = count;
}

const door::AccountRecord* AccountReader::TestRun(Match matches, std::string_view key) {
  while (taken_ < run_.size) {
    ++next_;
    const door::AccountRecord& record = run_.records[static_cast<std::size_t>(taken_++)];
    if (matches(record, key)) return &record;
  }
  return nullptr;
}

const door::AccountRecord* AccountReader::Next() { return NextMatch(AnyRecord, {}); }

const door::AccountRecord* AccountReader::NextMatch(Match matches, std::string_view key) {
  // What was read ahead is tested first.
  if (const door::AccountRecord* record = TestRun(matches, key)) return record;
  std::int32_t alone = 0;
  std::int32_t run = std::min(shape_.first_run_records, shape_.piece_records);
  while (Open()) {
    if (alone >= shape_.alone_records && shape_.workers > 1 && count_ - next_ > shape_.piece_records) {
      if (const door::AccountRecord* record = WalkShared(matches, key)) return record;
      continue;
    }
    const std::int32_t take = std::min(run, count_ - next_);
    ReadInto(run_, next_, take);
    taken_ = 0;
    alone += take;
    run = std::min(2 * run, shape_.piece_records);
    if (const door::AccountRecord* record = TestRun(matches, key)) return record;
  }
  return nullptr;
}

// The rest of the file is cut into pieces that the workers take in file
// order, each reading its piece into a run of its own and testing it there.
// The match is the first one in the lowest piece that holds one, so a
// worker takes no piece past a piece known to hold one and stops a piece
// that lies past one; every piece below it is tested whole. A read that
// fails ends the walk at its piece as a match would, so the walk gives the
// match or the error that testing one record after the other would have.
// The calling thread only waits: what it returns was found by a worker,
// whose run becomes run_, so the next call goes on with the rest of that
// piece.
const door::AccountRecord* AccountReader::WalkShared(Match matches, std::string_view key) {
  const std::int32_t first = next_;
  const std::int32_t piece = shape_.piece_records;
  const auto pieces = static_cast<std::int32_t>((std::int64_t{count_} - first + piece - 1) / piece);
  const int workers = std::min(shape_.workers, pieces);
  if (worker_runs_.size() < static_cast<std::size_t>(workers)) worker_runs_.resize(static_cast<std::size_t>(workers));

  // What ended a worker's part of the walk: the piece of its match or error,
  // or `pieces` for none.
  struct Ending {
    std::int32_t piece;
    std::int32_t index = 0;
    std::exception_ptr error;
  };
  std::vector<Ending> endings(static_cast<std::size_t>(workers), Ending{pieces, 0, nullptr});
  std::atomic<std::int32_t> next_piece{0};
  std::atomic<std::int32_t> lowest_end{pieces};  // the lowest piece that ends the walk

  const auto work = [&](int worker) {
    Run& run = worker_runs_[static_cast<std::size_t>(worker)];
    Ending& ending = endings[static_cast<std::size_t>(worker)];
    for (;;) {
      const std::int32_t p = next_piece.fetch_add(1, std::memory_order_relaxed);
      if (p >= lowest_end.load(std::memory_order_relaxed)) return;
      try {
        const std::int32_t from = first + p * piece;
        ReadInto(run, from, std::min(piece, count_ - from));
        if (p > lowest_end.load(std::memory_order_relaxed)) return;
        for (std::int32_t i = 0; i < run.size; ++i) {
          if (matches(run.records[static_cast<std::size_t>(i)], key)) {
            ending = {p, i, nullptr};
            LowerTo(lowest_end, p);
            return;
          }
        }
      } catch (...) {
        ending = {p, 0, std::current_exception()};
        LowerTo(lowest_end, p);
        return;
      }
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    try {
      for (int w = 0; w < workers; ++w) threads.emplace_back(work, w);
    } catch (const std::system_error&) {
      // No more threads to be had: those started take every piece, or, with
      // none, this one does.
      if (threads.empty()) work(0);
    }
  }  // every worker joined here

  const auto lowest = std::min_element(endings.begin(), endings.end(),
                                       [](const Ending& a, const Ending& b) { return a.piece < b.piece; });
  if (lowest->piece == pieces) {
    next_ = count_;
    return nullptr;
  }
  if (lowest->error) std::rethrow_exception(lowest->error);
  std::swap(run_, worker_runs_[static_cast<std::size_t>(lowest - endings.begin())]);
  taken_ = lowest->index + 1;
  next_ = first + lowest->piece * piece + taken_;
  return &run_.records[static_cast<std::size_t>(lowest->index)];
}

void AccountReader::Release() {
  run_.size = 0;
  taken_ = 0;
  if (!owned_) return;
  file_ = nullptr;
  owned_->Close();
  owned_.reset();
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
