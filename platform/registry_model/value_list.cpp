#include "platform/registry_model/value_list.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/registry_model/case_folding.h"

namespace platform::registry_model {
namespace {

// Up to this many values a look at each finds a name as fast as an index.
constexpr std::size_t kIndexedValues = 16;

}  // namespace

StoredValue::StoredValue(std::u16string_view name, DWORD type, std::span<const BYTE> data)
    : type(type), nameUnits(static_cast<std::uint16_t>(name.size())) {
  SetData(data);
  std::copy(name.begin(), name.end(), units.get());
}

void StoredValue::SetData(std::span<const BYTE> data) {
  const std::size_t size = nameUnits + (data.size() + 1) / sizeof(char16_t);
  std::unique_ptr<char16_t[]> made;
  if (size != 0) {
    made = std::make_unique_for_overwrite<char16_t[]>(size);
    if (units != nullptr) std::copy(units.get(), units.get() + nameUnits, made.get());
    if (data.size() % sizeof(char16_t) != 0) made[size - 1] = 0;  // the byte after odd data
    if (!data.empty()) {
      std::memcpy(reinterpret_cast<BYTE*>(made.get() + nameUnits), data.data(), data.size());
    }
  }
  units = std::move(made);
  dataBytes = static_cast<std::uint32_t>(data.size());
}

const StoredValue& ValueList::operator[](std::size_t index) const {
  if (Holes() != 0) GatherHoles();
  return values[index];
}

std::size_t ValueList::PositionOf(std::u16string_view name) const {
  if (many != nullptr) {
    const auto found = many->positions.find(FoldedName(name));
    return found == many->positions.end() ? values.size() : found->second;
  }
  const auto found = std::find_if(values.begin(), values.end(), [name](const StoredValue& value) {
    return CompareFolded(value.Name(), name) == 0;
  });
  return static_cast<std::size_t>(found - values.begin());
}

const StoredValue* ValueList::Find(std::u16string_view name) const {
  const std::size_t position = PositionOf(name);
  return position == values.size() ? nullptr : &values[position];
}

bool ValueList::Set(std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  const std::size_t position = PositionOf(name);
  if (position != values.size()) {
    StoredValue& value = values[position];
    if (value.type == type && std::ranges::equal(value.Data(), data)) return false;
    value.SetData(data);
    value.type = type;
    return true;
  }
  // Room for one value, then for three: most keys keep the one to three they get.
  if (values.size() == values.capacity() && values.size() < 3) values.reserve(values.empty() ? 1 : 3);
  values.emplace_back(name, type, data);
  if (many != nullptr) {
    try {
      many->positions.emplace(FoldedName(name), values.size() - 1);
    } catch (const std::bad_alloc&) {
      values.pop_back();
      throw;
    }
  } else if (values.size() > kIndexedValues) {
    IndexValues();
  }
  return true;
}

bool ValueList::Remove(std::u16string_view name) {
  if (many == nullptr) {
    const std::size_t position = PositionOf(name);
    if (position == values.size()) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
  }
  const auto found = many->positions.find(FoldedName(name));
  if (found == many->positions.end()) return false;
  const std::size_t position = found->second;
  many->positions.erase(found);
  if (position + 1 == values.size()) {
    values.pop_back();
  } else {
    values[position].removed = true;
    ++many->holes;
  }
  if (2 * many->holes > values.size()) GatherHoles();
  return true;
}

void ValueList::Clear() noexcept {
  values.clear();
  many.reset();
}

void ValueList::GatherHoles() const noexcept {
  std::erase_if(values, [](const StoredValue& value) { return value.removed; });
  many.reset();
  if (values.size() > kIndexedValues) IndexValues();
}

void ValueList::IndexValues() const noexcept {
  try {
    auto index = std::make_unique<ManyValues>();
    index->positions.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      index->positions.emplace(FoldedName(values[i].Name()), i);
    }
    many = std::move(index);
  } catch (const std::bad_alloc&) {
    // Found one by one, then; the next value added tries again.
  }
}

}  // namespace platform::registry_model
