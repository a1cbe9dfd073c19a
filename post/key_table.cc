#include "post/key_table.h"

#include <algorithm>
#include <cstring>

namespace post {

namespace {

// The eight bytes with "a" to "z" raised, all at once: a byte is a lower-case
// letter when its low seven bits are at least "a" and at most "z" and its
// top bit is clear; raising it clears its bit 5.
std::uint64_t Raised(std::uint64_t bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x8080808080808080u;
  std::uint64_t low = bytes & ~kTops;
  std::uint64_t from_a = low + (0x80 - 'a') * kOnes;
  std::uint64_t past_z = low + (0x80 - 'z' - 1) * kOnes;
  std::uint64_t lower = (from_a ^ past_z) & ~bytes & kTops;
  return bytes ^ (lower >> 2);
}

}  // namespace

std::uint32_t KeyTable::Hash(std::string_view key) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = key.size() * kMultiplier;
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ Raised(word)) * kMultiplier;
    hash ^= hash >> 29;
  };
  std::size_t at = 0;
  for (; at + 8 <= key.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data() + at, 8);
    mix(word);
  }
  if (at < key.size()) {
    std::uint64_t word = 0;
    for (std::size_t i = at; i < key.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * (i - at));
    mix(word);
  }
  hash *= kMultiplier;
  return static_cast<std::uint32_t>(hash >> 32);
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

void KeyTable::Reserve(std::size_t keys) {
  std::size_t size = slots_.empty() ? kFirstSize : slots_.size();
  while (2 * keys > size) size *= 2;
  if (size > slots_.size()) Rehash(size);
  keys_.reserve(keys * kKeySlot);
}

void KeyTable::Rehash(std::size_t size) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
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
