#pragma once

// A set of short texts (posting keys: at most 35 characters), each with a
// dense id in the order of entry. One flat table of hashes and ids, probed
// linearly, and the keys side by side in one block, so looking up every
// account of a large board touches no allocation and little memory.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace post {

class KeyTable {
 public:
  static constexpr std::size_t kMaxKey = 35;

  // Blind to the case of "a" to "z": texts that differ only in that case
  // hash alike, so the hash of a stored name is that of its posting key
  // (ProperText changes nothing else) without making the key.
  static std::uint32_t Hash(std::string_view key);

  // Room for `keys` keys without growing.
  void Reserve(std::size_t keys);
  // The id of `key` (cut to kMaxKey), entering it with the next id if new.
  std::int32_t Insert(std::string_view key);
  // The id of `key`, -1 when it is not in the table; `hash` is Hash(key).
  std::int32_t Find(std::string_view key, std::uint32_t hash) const;
  std::int32_t Find(std::string_view key) const { return Find(key, Hash(key)); }
  // False when no key of that hash is in the table; true when one may be.
  // Cheaper than Find: a bit in a small block that stays in the cache.
  bool MayHold(std::uint32_t hash) const {
    return (filter_[(hash >> 6) & filter_mask_] >> (hash & 63)) & 1;
  }
  // Fetches the memory that Find(key, hash) will read first.
  void Prefetch(std::uint32_t hash) const;
  std::int32_t Size() const { return static_cast<std::int32_t>(used_); }
  // The key of an id.
  std::string_view Key(std::int32_t id) const { return KeyOf(id); }

 private:
  static constexpr std::size_t kKeySlot = kMaxKey + 1;  // length byte and characters
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t id = -1;  // -1: empty
  };
  std::string_view KeyOf(std::int32_t id) const;
  // The slot that holds `key`, or the empty one where it would go.
  std::size_t Probe(std::string_view key, std::uint32_t hash) const;
  void Grow() { Rehash(slots_.empty() ? kFirstSize : 2 * slots_.size()); }
  void Rehash(std::size_t size);
  static constexpr std::size_t kFirstSize = 64;

  void Mark(std::uint32_t hash) { filter_[(hash >> 6) & filter_mask_] |= std::uint64_t{1} << (hash & 63); }

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  // One bit per hash value folded to 64 times the slot count's words.
  std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>(1);
  std::size_t filter_mask_ = 0;
  std::size_t used_ = 0;
  std::string keys_;  // kKeySlot bytes per id
};

}  // namespace post
