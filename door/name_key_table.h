#pragma once

// The name keys that both runs look accounts up by: the posting run keys the
// posted names, the maintenance run the board's users. A key is ProperText of
// a name, at most an account name's room (kAccountNameLength), and has a
// dense id in the order of entry.
//
// A name is looked up by its ProperText without making it: ProperText sets
// the case of each ASCII letter by its place alone, so two names have the
// same ProperText exactly when they are equal but for the case of "a" to "z".
// The hash and the comparison are therefore blind to that case and nothing
// else, and a stored name is looked up straight from its record.
//
// One flat table of hashes and ids, at most half full and probed linearly, a
// small filter that answers most look-ups of absent names, and the keys side
// by side in fixed slots: a large board is looked up with no allocation and
// little memory. Runs of look-ups overlap their waits for memory (FindRun):
// the table takes a run of any length and works through it a few dozen
// names at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/account.h"

namespace door {

class NameKeyTable {
 public:
  // Blind to the case of "a" to "z" only.
  static std::uint32_t Hash(std::string_view name);

  // Room for `keys` keys without growing.
  void Reserve(std::size_t keys);
  // The id of ProperText(name) (the name cut to kAccountNameLength first),
  // entering it with the next id if new.
  std::int32_t Insert(std::string_view name) { return Insert(name, Hash(name.substr(0, kAccountNameLength))); }
  // Insert for each of `count` names in order, the slots of each few dozen
  // fetched before they are entered.
  void InsertRun(const std::string_view* names, std::size_t count);
  // The id of ProperText(name), -1 when it is not in the table; `hash` is
  // Hash(name). A name longer than kAccountNameLength is in no table.
  std::int32_t Find(std::string_view name, std::uint32_t hash) const;
  std::int32_t Find(std::string_view name) const { return Find(name, Hash(name)); }
  // ids[i] := Find(names[i]) for `count` names, each step done for a few
  // dozen names before the next, so that the waits for memory overlap.
  void FindRun(const std::string_view* names, std::size_t count, std::int32_t* ids) const;

  std::int32_t Size() const { return static_cast<std::int32_t>(used_); }
  // The key of an id: the name as entered, in proper case.
  std::string_view Key(std::int32_t id) const;

 private:
  // The names whose steps are done together: enough to overlap the waits,
  // few enough that their slots stay in the cache between the steps.
  static constexpr std::size_t kRun = 64;
  // A key's slot: its length byte, its characters, zeros to the end, so
  // that two keys compare as five whole words.
  static constexpr std::size_t kKeySlot = 40;
  static_assert(kKeySlot >= 1 + kAccountNameLength && kKeySlot % 8 == 0);
  struct Slot {
    std::uint32_t hash = 0;
    std::int32_t id = -1;  // -1: empty
  };
  // The slot that holds the key of `name`, or the empty one where it would go.
  std::size_t Probe(const char* padded, std::uint32_t hash) const;
  bool MayHold(std::uint32_t hash) const {
    return (filter_[(hash >> 6) & filter_mask_] >> (hash & 63)) & 1;
  }
  void Mark(std::uint32_t hash) {
    filter_[(hash >> 6) & filter_mask_] |= std::uint64_t{1} << (hash & 63);
  }
  void Rehash(std::size_t size);
  std::int32_t Insert(std::string_view name, std::uint32_t hash);
  // InsertRun and FindRun for at most kRun names.
  void InsertShortRun(const std::string_view* names, std::size_t count);
  void FindShortRun(const std::string_view* names, std::size_t count, std::int32_t* ids) const;

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  // One bit per hash value, folded to an eighth as many words as slots.
  std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>(1);
  std::size_t filter_mask_ = 0;
  std::size_t used_ = 0;
  std::string keys_;  // kKeySlot bytes per id
};

}  // namespace door
