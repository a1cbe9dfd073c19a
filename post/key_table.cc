#include "post/key_table.h"

#include <algorithm>
#include <functional>

namespace post {

std::uint32_t KeyTable::Hash(std::string_view key) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

std::string_view KeyTable::KeyOf(std::int32_t id) const {
  const char* slot = keys_.data() + static_cast<std::size_t>(id) * kKeySlot;
  return {slot + 1, static_cast<unsigned char>(slot[0])};
}

std::size_t KeyTable::Probe(std::string_view key, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id < 0 || (slot.hash == hash && KeyOf(slot.id) == key)) return at;
  }
}

void KeyTable::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
  // About 16 bits per key at most load: one look-up in 16 of a key that is
  // not there goes on to the slots.
  filter_.assign(slots_.size() / 8, 0);
  filter_mask_ = filter_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.id < 0) continue;
    slots_[Probe(KeyOf(slot.id), slot.hash)] = slot;
    Mark(slot.hash);
  }
}

std::int32_t KeyTable::Insert(std::string_view key) {
  key = key.substr(0, std::min(key.size(), kMaxKey));
  if (2 * (used_ + 1) > slots_.size()) Grow();
  std::uint32_t hash = Hash(key);
  Slot& slot = slots_[Probe(key, hash)];
  if (slot.id >= 0) return slot.id;
  slot = {hash, static_cast<std::int32_t>(used_++)};
  Mark(hash);
  keys_ += static_cast<char>(key.size());
  keys_.append(key);
  keys_.append(kMaxKey - key.size(), '\0');
  return slot.id;
}

std::int32_t KeyTable::Find(std::string_view key, std::uint32_t hash) const {
  if (slots_.empty()) return -1;
  return slots_[Probe(key, hash)].id;
}

void KeyTable::Prefetch(std::uint32_t hash) const {
  if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
}

}  // namespace post
