/*
 * Keeps distinct keys in an open-addressed table with linear probing. Insert and Contains both
 * rest on Find, which stops at the key's slot or at the unused one where it would go. Insert
 * appends a new key's text to the shared buffer, and Grow doubles the table once more than half is
 * used.
 */
#include "batch/name_key_set.h"

#include <functional>

namespace batch {

namespace {

std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32); }

}  // namespace

std::uint64_t NameKeySet::HashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

void NameKeySet::Prefetch(std::uint64_t hash) const {
  __builtin_prefetch(&slots_[static_cast<std::size_t>(hash) & (slots_.size() - 1)]);
}

NameKeySet::NameKeySet(std::size_t expected) {
  // For 100 expected keys the doubling stops at 256, so those inserts never reach Grow.
  std::size_t slots = 16;
  while (slots < 2 * expected) slots *= 2;
  slots_.resize(slots);
  starts_.reserve(expected + 1);
}

std::string_view NameKeySet::Key(std::uint32_t number) const {
  return std::string_view(keys_).substr(starts_[number], starts_[number + 1] - starts_[number]);
}

std::size_t NameKeySet::Find(std::string_view key, std::uint64_t hash) const {
  std::size_t mask = slots_.size() - 1;
  std::uint32_t tag = TagOf(hash);
  // Ends even for an absent key, because Insert leaves at least half the slots unused.
  for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.entry == 0 || (slot.tag == tag && Key(slot.entry - 1) == key)) return i;
  }
}

void NameKeySet::Insert(std::string_view key) { Insert(key, HashOf(key)); }

void NameKeySet::Insert(std::string_view key, std::uint64_t hash) {
  std::size_t i = Find(key, hash);
  if (slots_[i].entry != 0) return;
  keys_.append(key);
  starts_.push_back(keys_.size());
  // Size already counts the new key, which gives its number plus one.
  slots_[i] = {TagOf(hash), static_cast<std::uint32_t>(Size())};
  if (Size() * 2 > slots_.size()) Grow();
}

bool NameKeySet::Contains(std::string_view key) const { return Contains(key, HashOf(key)); }

bool NameKeySet::Contains(std::string_view key, std::uint64_t hash) const {
  return slots_[Find(key, hash)].entry != 0;
}

void NameKeySet::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.entry == 0) continue;
    // The slot keeps only the hash's upper half, so the low bits must come from the key again.
    std::size_t i = static_cast<std::size_t>(HashOf(Key(slot.entry - 1))) & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

}  // namespace batch
