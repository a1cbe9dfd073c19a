/*
 * Maps names to dense ids through an open-addressed table whose slots hold a hash and an id, while
 * the key text lies in one string at id times the slot size. Insert and Find both pad the name,
 * then let Probe walk from the hash's home slot to the match or the first empty slot. A bit
 * filter, marked for each entered hash, lets look-ups stop before that walk. The run versions do
 * the same work in batches, with prefetches between the steps.
 */
#include "door/name_key_table.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace door {

namespace {

// Sizes start here and only double, so they stay powers of two, as the masks require.
constexpr std::size_t kFirstSize = 64;
constexpr std::size_t kWords = 5;  // words of a key slot

// The name as a key slot holds it: length byte, characters, zeros.
void Pad(std::string_view name, char* padded) {
  // The name must be at most 39 bytes or the copy overruns the slot. Clearing the rest first
  // matters because whole words are compared later.
  std::memset(padded, 0, kWords * 8);
  padded[0] = static_cast<char>(name.size());
  std::memcpy(padded + 1, name.data(), name.size());
}

// The length byte is compared too; at most 39, it lies below "a" and is not altered by the case
// folding.
bool SameButCase(const char* a, const char* b) {
  std::uint64_t differ = 0;
  for (std::size_t i = 0; i < kWords; ++i) {
    std::uint64_t x, y;
    std::memcpy(&x, a + 8 * i, 8);
    std::memcpy(&y, b + 8 * i, 8);
    differ |= common::UpperBytes(x) ^ common::UpperBytes(y);
  }
  return differ == 0;
}

}  // namespace

std::uint32_t NameKeyTable::Hash(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  // The length seeds the hash, so names that differ only in trailing zero bytes still start apart.
  std::uint64_t hash = name.size() * kMultiplier;
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ common::UpperBytes(word)) * kMultiplier;
    hash ^= hash >> 29;
  };
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    mix(word);
  }
  if (at < name.size()) {
    std::uint64_t word = 0;
    // The tail is gathered byte by byte so nothing past the name is read. A 12-character name
    // mixes bytes 0 to 7 as one word, then bytes 8 to 11 at shifts 0 to 24.
    for (std::size_t i = at; i < name.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * (i - at));
    mix(word);
  }
  hash *= kMultiplier;
  return static_cast<std::uint32_t>(hash >> 32);
}

// The view points into keys_, so a later insert that makes the string grow leaves it dangling.
std::string_view NameKeyTable::Key(std::int32_t id) const {
  const char* slot = keys_.data() + static_cast<std::size_t>(id) * kKeySlot;
  return {slot + 1, static_cast<unsigned char>(slot[0])};
}

std::size_t NameKeyTable::Probe(const char* padded, std::uint32_t hash) const {
  std::size_t mask = slots_.size() - 1;
  // The loop ends only because a free slot exists, which the half-full limit ensures; the table
  // must not be empty.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.id < 0) return at;
    if (slot.hash == hash &&
        SameButCase(keys_.data() + static_cast<std::size_t>(slot.id) * kKeySlot, padded))
      return at;
  }
}

void NameKeyTable::Reserve(std::size_t keys) {
  // For 100 keys, 64 and 128 are both under 200, so the size becomes 256.
  std::size_t size = slots_.empty() ? kFirstSize : slots_.size();
  while (2 * keys > size) size *= 2;
  if (size > slots_.size()) Rehash(size);
  keys_.reserve(keys * kKeySlot);
}

void NameKeyTable::Rehash(std::size_t size) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  // About 16 bits per key at most load: one look-up in 16 of a name that is
  // not there goes on to the slots.
  filter_.assign(slots_.size() / 8, 0);
  filter_mask_ = filter_.size() - 1;
  std::size_t mask = slots_.size() - 1;
  // Stored hashes place the entries again without reading a key, and ids stay as they were. No
  // comparison is needed, since the old entries are already distinct.
  for (const Slot& slot : old) {
    if (slot.id < 0) continue;
    std::size_t at = slot.hash & mask;
    while (slots_[at].id >= 0) at = (at + 1) & mask;
    slots_[at] = slot;
    Mark(slot.hash);
  }
}

void NameKeyTable::InsertRun(const std::string_view* names, std::size_t count) {
  for (std::size_t at = 0; at < count; at += kRun) InsertShortRun(names + at, std::min(kRun, count - at));
}

// Growing for the whole run first, as if every name were new, keeps the prefetched slots from
// moving under the inserts. An empty table given 64 names goes to 64, then 128 slots.
void NameKeyTable::InsertShortRun(const std::string_view* names, std::size_t count) {
  while (2 * (used_ + count) > slots_.size()) Rehash(slots_.empty() ? kFirstSize : 2 * slots_.size());
  std::uint32_t hashes[kRun];
  for (std::size_t i = 0; i < count; ++i) {
    hashes[i] = Hash(names[i].substr(0, kAccountNameLength));
    __builtin_prefetch(&slots_[hashes[i] & (slots_.size() - 1)]);
  }
  for (std::size_t i = 0; i < count; ++i) Insert(names[i], hashes[i]);
}

std::int32_t NameKeyTable::Insert(std::string_view name, std::uint32_t hash) {
  name = name.substr(0, std::min(name.size(), kAccountNameLength));
  // Growth has to come before Probe, because the slot reference taken below would not survive a
  // rehash.
  if (2 * (used_ + 1) > slots_.size()) Rehash(slots_.empty() ? kFirstSize : 2 * slots_.size());
  char padded[kKeySlot];
  Pad(name, padded);
  Slot& slot = slots_[Probe(padded, hash)];
  if (slot.id >= 0) return slot.id;
  slot = {hash, static_cast<std::int32_t>(used_++)};
  Mark(hash);
  // Only letter case changes here, so the hash already stored still fits the key.
  common::ProperTextInPlace(padded + 1, name.size());
  keys_.append(padded, kKeySlot);
  return slot.id;
}

std::int32_t NameKeyTable::Find(std::string_view name, std::uint32_t hash) const {
  if (slots_.empty() || name.size() > kAccountNameLength || !MayHold(hash)) return -1;
  char padded[kKeySlot];
  Pad(name, padded);
  // An absent name ends at an empty slot, whose id is already -1.
  return slots_[Probe(padded, hash)].id;
}

void NameKeyTable::FindRun(const std::string_view* names, std::size_t count,
                           std::int32_t* ids) const {
  for (std::size_t at = 0; at < count; at += kRun)
    FindShortRun(names + at, std::min(kRun, count - at), ids + at);
}

void NameKeyTable::FindShortRun(const std::string_view* names, std::size_t count,
                                std::int32_t* ids) const {
  std::uint32_t hashes[kRun];
  bool may[kRun];
  std::size_t mask = slots_.size() - 1;
  // The hashes first, fetching the filter's words; then the filter,
  // fetching the slots of the names that may be there; then the keys those
  // slots name; then the comparisons.
  if (slots_.empty()) {
    std::fill(ids, ids + count, -1);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    hashes[i] = Hash(names[i]);
    __builtin_prefetch(&filter_[(hashes[i] >> 6) & filter_mask_]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    // The length test also guards the Pad call below, which has no check of its own.
    may[i] = names[i].size() <= kAccountNameLength && MayHold(hashes[i]);
    if (may[i]) __builtin_prefetch(&slots_[hashes[i] & mask]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!may[i]) continue;
    // Only the home slot is examined for prefetching; a key pushed further along by a collision is
    // still found by Probe, just without the head start.
    const Slot& slot = slots_[hashes[i] & mask];
    if (slot.id >= 0 && slot.hash == hashes[i]) {
      // A slot may straddle two cache lines.
      const char* key = keys_.data() + static_cast<std::size_t>(slot.id) * kKeySlot;
      __builtin_prefetch(key);
      __builtin_prefetch(key + kKeySlot - 1);
    }
  }
  char padded[kKeySlot];
  for (std::size_t i = 0; i < count; ++i) {
    ids[i] = -1;
    if (!may[i]) continue;
    Pad(names[i], padded);
    ids[i] = slots_[Probe(padded, hashes[i])].id;
  }
}

}  // namespace door
