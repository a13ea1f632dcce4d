#include "platform/posix/registry_values.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/posix/case_folding.h"
#include "platform/posix/probe_run.h"
#include "platform/posix/small_blocks.h"

namespace platform::stand_in {
namespace {

using posix::FoldedNameHash;

constexpr std::size_t kNoCursor = static_cast<std::size_t>(-1);
// A name length that no value has: FindFew then only counts.
constexpr std::size_t kNoName = static_cast<std::size_t>(-1);

// From this many values, or this many bytes of records, a key keeps its
// values as many: indexed, and changed without moving the others.
constexpr std::size_t kManyValues = 8;
constexpr std::size_t kManyBytes = 1024;

// A removed value's position in the order of many values.
constexpr std::uint32_t kGap = UINT32_MAX;

// As lstrcmpiW compares them; names of other lengths never match.
bool SameName(std::u16string_view stored, std::u16string_view name) {
  return stored.size() == name.size() &&
         posix::SameFoldedUnits(stored.data(), name.data(), name.size());
}

std::u16string_view NameOf(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

// The few values' block begins with the byte count of its records and the
// room it has for them, neither of them much more than kManyBytes.
struct FewHeader {
  std::uint16_t bytes;
  std::uint16_t room;
};

FewHeader& HeaderOf(std::byte* block) { return *reinterpret_cast<FewHeader*>(block); }
std::size_t FewBytes(const std::byte* block) {
  return reinterpret_cast<const FewHeader*>(block)->bytes;
}

// The room of a block for at least `bytes` of records.
std::size_t FewRoom(std::size_t bytes) {
  return SmallBlockSize(sizeof(FewHeader) + bytes) - sizeof(FewHeader);
}

static_assert(SmallBlockSize(sizeof(FewHeader) + kManyBytes) <= kLargestSmallBlock);

void FreeFew(std::byte* block) {
  if (block != nullptr) GiveBackSmallBlock(block, sizeof(FewHeader) + HeaderOf(block).room);
}

// A block with `room` for records, holding what `block` held (which may be
// null); throws std::bad_alloc, and then leaves `block` as it was.
std::byte* ResizeFew(std::byte* block, std::size_t room) {
  auto* resized = static_cast<std::byte*>(TakeSmallBlock(sizeof(FewHeader) + room));
  if (block == nullptr) {
    HeaderOf(resized).bytes = 0;
  } else {
    const std::size_t bytes = FewBytes(block);
    std::memcpy(resized, block, sizeof(FewHeader) + std::min<std::size_t>(bytes, room));
    FreeFew(block);
  }
  HeaderOf(resized).room = static_cast<std::uint16_t>(room);
  return resized;
}

// Refuses what a record cannot count: callers store names of at most 16,383
// units and data of a DWORD's size, so this is never cut short.
constexpr std::size_t kLongestName = 16383;

void CheckStorable(std::u16string_view name, std::size_t size) {
  if (name.size() > kLongestName || size > UINT32_MAX) throw std::bad_alloc();
}

}  // namespace

// A slot of the index: the folded name's hash and the value's position + 1
// (0 for an empty slot).
struct IndexSlot {
  std::uint32_t hash = 0;
  std::uint32_t position = 0;
};

struct ValueList::ManyValues {
  ManyValues() = default;
  ManyValues(const ManyValues&) = delete;
  ManyValues& operator=(const ManyValues&) = delete;
  ~ManyValues() { std::free(arena); }

  const StoredValue& At(std::size_t position) const {
    return *reinterpret_cast<const StoredValue*>(arena + offsets[position]);
  }
  StoredValue& At(std::size_t position) {
    return *reinterpret_cast<StoredValue*>(arena + offsets[position]);
  }
  std::size_t NextLive(std::size_t position) const {
    position = std::max(position, leadingGaps);
    while (position < offsets.size() && offsets[position] == kGap) ++position;
    return position;
  }
  // The live position at or before `position`, where there is one.
  std::size_t PreviousLive(std::size_t position) const {
    while (offsets[position] == kGap) --position;
    return position;
  }
  std::size_t FindPosition(std::u16string_view name) const;  // offsets.size() when missing
  void IndexValue(std::vector<IndexSlot>& into, std::size_t position) const;
  void UnindexValue(std::size_t position);
  // An index for `count` positions, at most half full; throws std::bad_alloc.
  std::vector<IndexSlot> BuildIndex(std::size_t count) const;
  // Room for `bytes` more at the arena's end; throws std::bad_alloc, and then
  // keeps the arena as it was.
  void MakeRoom(std::size_t bytes);

  // The records, in any order: a value set again with more data gets a new
  // record at the end, and the old one's bytes lie unused until Compact.
  std::byte* arena = nullptr;
  std::size_t used = 0;
  std::size_t room = 0;
  std::size_t unusedBytes = 0;
  // Each value's record offset, in the order the values were first set.
  std::vector<std::uint32_t> offsets;
  std::size_t gaps = 0;
  // The gaps before the first live position: values removed from the front,
  // as a caller does that takes the value at index 0 and removes it until
  // none is left, are then skipped in one step instead of one by one.
  std::size_t leadingGaps = 0;
  std::vector<IndexSlot> index;
  // The last position operator[] returned; none while cursorIndex is kNoCursor.
  std::size_t cursorIndex = kNoCursor;
  std::size_t cursorPosition = 0;
};

StoredValue& StoredValue::Write(std::byte* at, std::u16string_view name, DWORD type,
                                const BYTE* data, std::size_t size) {
  StoredValue& record = *new (at) StoredValue;
  record.WriteHeader(name.size(), type, size);
  if (!name.empty())
    std::memcpy(at + record.HeaderSize(), name.data(), name.size() * sizeof(char16_t));
  if (size != 0) std::memcpy(const_cast<BYTE*>(record.DataBytes()), data, size);
  return record;
}

void StoredValue::WriteHeader(std::size_t nameUnits, DWORD type, std::size_t size) {
  if (FitsShortForm(type, size)) {
    head = static_cast<std::uint16_t>(nameUnits);
    second = static_cast<std::uint16_t>(type << kShortSizeBits | size);
    return;
  }
  head = static_cast<std::uint16_t>(nameUnits | kLongForm);
  SetWord(1, static_cast<std::uint16_t>(type));
  SetWord(2, static_cast<std::uint16_t>(type >> 16));
  SetWord(3, static_cast<std::uint16_t>(size));
  SetWord(4, static_cast<std::uint16_t>(size >> 16));
}

void StoredValue::Rewrite(DWORD type, const BYTE* data, std::size_t size) {
  auto* at = reinterpret_cast<std::byte*>(this);
  const std::size_t nameUnits = NameLength();
  const std::size_t oldHeader = HeaderSize();
  const std::size_t newHeader = HeaderSize(type, size);
  if (newHeader != oldHeader) {
    std::memmove(at + newHeader, at + oldHeader, nameUnits * sizeof(char16_t));
  }
  WriteHeader(nameUnits, type, size);
  if (size != 0) std::memcpy(const_cast<BYTE*>(DataBytes()), data, size);
}

// ---- Spots, for the iterator and operator[] ----

std::size_t ValueList::First() const { return IsMany() ? Many().NextLive(0) : 0; }

std::size_t ValueList::End() const {
  if (IsMany()) return Many().offsets.size();
  return storage == 0 ? 0 : FewBytes(Few());
}

std::size_t ValueList::Next(std::size_t spot) const {
  if (IsMany()) return Many().NextLive(spot + 1);
  return spot + At(spot).RecordSize();
}

const StoredValue& ValueList::At(std::size_t spot) const {
  if (IsMany()) return Many().At(spot);
  return *reinterpret_cast<const StoredValue*>(Few() + sizeof(FewHeader) + spot);
}

std::size_t ValueList::size() const {
  if (IsMany()) return Many().offsets.size() - Many().gaps;
  std::size_t count = 0;
  FindFew(nullptr, kNoName, count);
  return count;
}

const StoredValue& ValueList::operator[](std::size_t index) const {
  if (!IsMany()) {
    std::size_t spot = 0;
    for (; index != 0; --index) spot = Next(spot);
    return At(spot);
  }
  ManyValues& many = Many();
  if (many.gaps == many.leadingGaps) return many.At(many.leadingGaps + index);
  // From the last position returned, or from either end where that is
  // nearer: walking the indexes down costs a step each, as walking them up.
  const std::size_t last = many.offsets.size() - many.gaps - 1;
  const bool hasCursor = many.cursorIndex != kNoCursor;
  const std::size_t fromCursor =
      hasCursor ? std::max(index, many.cursorIndex) - std::min(index, many.cursorIndex) : index;
  if (!hasCursor || std::min(index, last - index) < fromCursor) {
    if (index <= last - index) {
      many.cursorIndex = 0;
      many.cursorPosition = many.NextLive(0);
    } else {
      many.cursorIndex = last;
      many.cursorPosition = many.PreviousLive(many.offsets.size() - 1);
    }
  }
  for (; many.cursorIndex < index; ++many.cursorIndex) {
    many.cursorPosition = many.NextLive(many.cursorPosition + 1);
  }
  for (; many.cursorIndex > index; --many.cursorIndex) {
    many.cursorPosition = many.PreviousLive(many.cursorPosition - 1);
  }
  return many.At(many.cursorPosition);
}

// ---- Finding ----

std::size_t ValueList::FindFew(LPCWSTR name, std::size_t length, std::size_t& count) const {
  count = 0;
  if (storage == 0) return 0;
  const std::byte* records = Few() + sizeof(FewHeader);
  const std::size_t bytes = FewBytes(Few());
  std::size_t spot = 0;
  for (; spot != bytes; ++count) {
    // Names of other lengths never match: lstrcmpiW compares unit by unit.
    const auto& value = *reinterpret_cast<const StoredValue*>(records + spot);
    if (value.NameLength() == length && SameName(value.Name(), {name, length})) return spot;
    spot += value.RecordSize();
  }
  return spot;
}

std::size_t ValueList::ManyValues::FindPosition(std::u16string_view name) const {
  const std::uint32_t hash = FoldedNameHash(name);
  const std::size_t mask = index.size() - 1;
  for (std::size_t slot = hash & mask; index[slot].position != 0; slot = (slot + 1) & mask) {
    const std::size_t position = index[slot].position - 1;
    if (index[slot].hash == hash && SameName(At(position).Name(), name)) return position;
  }
  return offsets.size();
}

const StoredValue* ValueList::Find(LPCWSTR name) const {
  if (IsMany()) {
    const ManyValues& many = Many();
    const std::size_t position = many.FindPosition(NameOf(name));
    return position == many.offsets.size() ? nullptr : &many.At(position);
  }
  std::size_t count;
  const std::size_t spot = FindFew(name, NameOf(name).size(), count);
  return spot == End() ? nullptr : &At(spot);
}

// ---- The index of many values ----

void ValueList::ManyValues::IndexValue(std::vector<IndexSlot>& into, std::size_t position) const {
  const std::uint32_t hash = FoldedNameHash(At(position).Name());
  const std::size_t mask = into.size() - 1;
  std::size_t slot = hash & mask;
  while (into[slot].position != 0) slot = (slot + 1) & mask;
  into[slot] = {hash, static_cast<std::uint32_t>(position + 1)};
}

void ValueList::ManyValues::UnindexValue(std::size_t position) {
  const std::size_t mask = index.size() - 1;
  std::size_t hole = FoldedNameHash(At(position).Name()) & mask;
  while (index[hole].position != position + 1) hole = (hole + 1) & mask;
  CloseProbeGap(
      index, hole, [](const IndexSlot& slot) { return slot.position == 0; },
      [](const IndexSlot& slot) { return slot.hash; });
}

std::vector<IndexSlot> ValueList::ManyValues::BuildIndex(std::size_t count) const {
  std::size_t slots = 2 * kManyValues;
  while (slots < 2 * count) slots *= 2;
  std::vector<IndexSlot> fresh(slots);
  for (std::size_t position = 0; position < offsets.size(); ++position) {
    if (offsets[position] != kGap) IndexValue(fresh, position);
  }
  return fresh;
}

void ValueList::ManyValues::MakeRoom(std::size_t bytes) {
  // Offsets count in 32 bits: a key holds less than 4 GB of records.
  if (bytes > UINT32_MAX - used) throw std::bad_alloc();
  if (used + bytes <= room) return;
  const std::size_t grown = std::max({2 * room, used + bytes, kManyBytes});
  auto* fresh = static_cast<std::byte*>(std::realloc(arena, grown));
  if (fresh == nullptr) throw std::bad_alloc();
  arena = fresh;
  room = grown;
}

// ---- Few values: one block, the records in order ----

// Room for `bytes` of records, rounded up to the small blocks' step only:
// most keys have a value or two, and a key of few values has at most
// kManyBytes of them to copy when it grows.
void ValueList::GrowFew(std::size_t bytes) {
  std::byte* block = Few();
  if (block != nullptr && bytes <= HeaderOf(block).room) return;
  const std::size_t room = FewRoom(bytes);
  storage = reinterpret_cast<std::uintptr_t>(ResizeFew(block, room));
}

// Gives back the room beyond half as much again as the records need, where
// the heap has a smaller block; the larger one serves as well.
void ValueList::ShrinkFew() noexcept {
  std::byte* block = Few();
  const std::size_t bytes = FewBytes(block);
  if (HeaderOf(block).room <= bytes + bytes / 2) return;
  try {
    storage = reinterpret_cast<std::uintptr_t>(ResizeFew(block, FewRoom(bytes)));
  } catch (const std::bad_alloc&) {
  }
}

void ValueList::SetFew(std::size_t spot, DWORD type, const BYTE* data, std::size_t size) {
  const StoredValue& old = At(spot);
  const std::size_t oldSize = old.RecordSize();
  const std::size_t newSize = StoredValue::RecordSize(old.NameLength(), type, size);
  const std::size_t bytes = FewBytes(Few());
  const std::size_t newBytes = bytes - oldSize + newSize;
  GrowFew(newBytes);
  std::byte* records = Few() + sizeof(FewHeader);
  const std::size_t tail = spot + oldSize;
  // The records after this one move out of its way first when it grows, and
  // after it, into the room it gave up, when it shrinks.
  if (newSize > oldSize) std::memmove(records + spot + newSize, records + tail, bytes - tail);
  reinterpret_cast<StoredValue*>(records + spot)->Rewrite(type, data, size);
  if (newSize < oldSize) std::memmove(records + spot + newSize, records + tail, bytes - tail);
  HeaderOf(Few()).bytes = static_cast<std::uint16_t>(newBytes);
  if (newBytes < bytes) ShrinkFew();
}

void ValueList::RemoveFew(std::size_t spot) noexcept {
  std::byte* block = Few();
  const std::size_t bytes = FewBytes(block);
  const std::size_t removed = At(spot).RecordSize();
  if (bytes == removed) {
    Clear();
    return;
  }
  std::byte* records = block + sizeof(FewHeader);
  std::memmove(records + spot, records + spot + removed, bytes - spot - removed);
  HeaderOf(block).bytes = static_cast<std::uint16_t>(bytes - removed);
  ShrinkFew();
}

void ValueList::BecomeMany() {
  auto many = std::make_unique<ManyValues>();
  const std::size_t bytes = storage == 0 ? 0 : FewBytes(Few());
  many->MakeRoom(bytes);
  if (bytes != 0) std::memcpy(many->arena, Few() + sizeof(FewHeader), bytes);
  many->used = bytes;
  for (std::size_t spot = 0; spot != bytes; spot = Next(spot)) {
    many->offsets.push_back(static_cast<std::uint32_t>(spot));
  }
  // Room for the value about to be added.
  many->index = many->BuildIndex(many->offsets.size() + 1);
  FreeFew(Few());
  storage = reinterpret_cast<std::uintptr_t>(many.release()) | kManyTag;
}

// ---- Changing ----

bool ValueList::Set(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size) {
  const std::u16string_view view = NameOf(name);
  CheckStorable(view, size);
  if (!IsMany()) {
    std::size_t count;
    const std::size_t spot = FindFew(name, view.size(), count);
    if (spot == End()) {
      AddNew(view, type, data, size, count);
      return true;
    }
    const StoredValue& value = At(spot);
    if (value.Type() == type && std::ranges::equal(value.Data(), std::span(data, size))) {
      return false;
    }
    const std::size_t bytes =
        FewBytes(Few()) - value.RecordSize() + StoredValue::RecordSize(view.size(), type, size);
    if (bytes <= kManyBytes) {
      SetFew(spot, type, data, size);
      return true;
    }
    BecomeMany();
  }
  ManyValues& many = Many();
  const std::size_t position = many.FindPosition(NameOf(name));
  if (position == many.offsets.size()) {
    AddNew(view, type, data, size, 0);
    return true;
  }
  StoredValue* value = &many.At(position);
  if (value->Type() == type && std::ranges::equal(value->Data(), std::span(data, size))) {
    return false;
  }
  const std::size_t oldSize = value->RecordSize();
  const std::size_t newSize = StoredValue::RecordSize(value->NameLength(), type, size);
  if (newSize <= oldSize) {
    value->Rewrite(type, data, size);
    many.unusedBytes += oldSize - newSize;
  } else {
    many.MakeRoom(newSize);
    value = &many.At(position);  // the arena may have moved
    StoredValue::Write(many.arena + many.used, value->Name(), type, data, size);
    many.offsets[position] = static_cast<std::uint32_t>(many.used);
    many.used += newSize;
    many.unusedBytes += oldSize;
  }
  if (2 * many.unusedBytes > many.used) Compact();
  return true;
}

void ValueList::Add(LPCWSTR name, DWORD type, const BYTE* data, std::size_t size) {
  const std::u16string_view view = NameOf(name);
  CheckStorable(view, size);
  AddNew(view, type, data, size, IsMany() ? 0 : this->size());
}

void ValueList::AddNew(std::u16string_view name, DWORD type, const BYTE* data, std::size_t size,
                       std::size_t fewCount) {
  const std::size_t recordSize = StoredValue::RecordSize(name.size(), type, size);
  if (!IsMany()) {
    const std::size_t bytes = storage == 0 ? 0 : FewBytes(Few());
    if (fewCount + 1 < kManyValues && bytes + recordSize <= kManyBytes) {
      GrowFew(bytes + recordSize);
      StoredValue::Write(Few() + sizeof(FewHeader) + bytes, name, type, data, size);
      HeaderOf(Few()).bytes = static_cast<std::uint16_t>(bytes + recordSize);
      return;
    }
    BecomeMany();
  }
  ManyValues& many = Many();
  const std::size_t position = many.offsets.size();
  many.MakeRoom(recordSize);
  if (2 * (position + 1) > many.index.size()) many.index = many.BuildIndex(position + 1);
  many.offsets.push_back(static_cast<std::uint32_t>(many.used));
  StoredValue::Write(many.arena + many.used, name, type, data, size);
  many.used += recordSize;
  many.IndexValue(many.index, position);
}

bool ValueList::Remove(LPCWSTR name) noexcept {
  if (!IsMany()) {
    std::size_t count;
    const std::size_t spot = FindFew(name, NameOf(name).size(), count);
    if (spot == End()) return false;
    RemoveFew(spot);
    return true;
  }
  ManyValues& many = Many();
  const std::size_t position = many.FindPosition(NameOf(name));
  if (position == many.offsets.size()) return false;
  many.UnindexValue(position);
  many.unusedBytes += many.At(position).RecordSize();
  many.cursorIndex = kNoCursor;  // the walk by index starts again
  if (position + 1 == many.offsets.size()) {
    // The last position goes, with the gaps before it: removing from the back
    // leaves no gap for a walk by index to step over.
    many.offsets.pop_back();
    while (!many.offsets.empty() && many.offsets.back() == kGap) {
      many.offsets.pop_back();
      --many.gaps;
    }
    many.leadingGaps = std::min(many.leadingGaps, many.offsets.size());
  } else {
    many.offsets[position] = kGap;
    ++many.gaps;
    if (position == many.leadingGaps) {
      while (many.leadingGaps < many.offsets.size() && many.offsets[many.leadingGaps] == kGap) {
        ++many.leadingGaps;
      }
    }
  }
  if (many.gaps == many.offsets.size() || 2 * many.gaps > many.offsets.size() ||
      2 * many.unusedBytes > many.used) {
    Compact();
  }
  return true;
}

// Copies the remaining values together, in their order: a cost that the
// removals and growths since the last time have paid for in advance. Where
// the heap has no room for the copy, the values stay as they are.
void ValueList::Compact() noexcept {
  ManyValues& many = Many();
  const std::size_t count = many.offsets.size() - many.gaps;
  if (count == 0) {
    Clear();
    return;
  }
  const std::size_t bytes = many.used - many.unusedBytes;
  try {
    if (count < kManyValues && bytes <= kManyBytes) {
      std::byte* block = ResizeFew(nullptr, FewRoom(bytes));
      std::byte* records = block + sizeof(FewHeader);
      for (std::size_t position = 0; position < many.offsets.size(); ++position) {
        if (many.offsets[position] == kGap) continue;
        const std::size_t size = many.At(position).RecordSize();
        std::memcpy(records, &many.At(position), size);
        records += size;
      }
      HeaderOf(block).bytes = static_cast<std::uint16_t>(bytes);
      delete &many;
      storage = reinterpret_cast<std::uintptr_t>(block);
      return;
    }
    ManyValues fresh;
    fresh.MakeRoom(bytes);
    fresh.offsets.reserve(count);
    for (std::size_t position = 0; position < many.offsets.size(); ++position) {
      if (many.offsets[position] == kGap) continue;
      const std::size_t size = many.At(position).RecordSize();
      std::memcpy(fresh.arena + fresh.used, &many.At(position), size);
      fresh.offsets.push_back(static_cast<std::uint32_t>(fresh.used));
      fresh.used += size;
    }
    fresh.index = fresh.BuildIndex(count);
    std::swap(many.arena, fresh.arena);
    many.used = fresh.used;
    many.room = fresh.room;
    many.unusedBytes = 0;
    many.offsets.swap(fresh.offsets);
    many.gaps = 0;
    many.leadingGaps = 0;
    many.index.swap(fresh.index);
    many.cursorIndex = kNoCursor;
  } catch (const std::bad_alloc&) {
    // Kept as they are; a later change tries again.
  }
}

void ValueList::Clear() noexcept {
  if (IsMany()) {
    delete &Many();
  } else {
    FreeFew(Few());
  }
  storage = 0;
}

}  // namespace platform::stand_in
