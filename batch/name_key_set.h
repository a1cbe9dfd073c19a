#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

// The name keys of a board's users, looked up once per account. The keys lie
// one after another in one buffer and the table is open-addressed with 8-byte
// slots that carry part of the hash: a lookup touches one small slot, and a
// key only when that part matches, so a board of tens of thousands of users
// is checked without chasing a node per user.
class NameKeySet {
 public:
  explicit NameKeySet(std::size_t expected = 0);

  void Insert(std::string_view key);
  bool Contains(std::string_view key) const;

  // For a run of lookups: hash each key and prefetch its slot first, then
  // look them up, so the memory waits overlap instead of adding up.
  static std::uint64_t HashOf(std::string_view key);
  void Prefetch(std::uint64_t hash) const;
  bool Contains(std::string_view key, std::uint64_t hash) const;
  void Insert(std::string_view key, std::uint64_t hash);
  std::size_t Size() const { return starts_.size() - 1; }

 private:
  struct Slot {
    std::uint32_t tag = 0;    // the hash's upper half
    std::uint32_t entry = 0;  // 1 + the key's number; 0: unused
  };

  std::string_view Key(std::uint32_t number) const;
  // The slot holding `key`, or the unused slot where it would go.
  std::size_t Find(std::string_view key, std::uint64_t hash) const;
  void Grow();

  std::string keys_;
  std::vector<std::size_t> starts_{0};  // key n is keys_[starts_[n], starts_[n + 1])
  std::vector<Slot> slots_;             // a power of two, never more than half used
};

}  // namespace batch
