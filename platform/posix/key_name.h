#pragma once
// The name of a stand-in registry key, NUL-terminated: up to 14 units inside
// the record itself (most key names are that short), longer ones in a block of
// their own. 32 bytes, as a std::u16string, which keeps only 7 units inside.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace platform::stand_in {

class KeyName {
 public:
  // Throws std::bad_alloc.
  explicit KeyName(std::u16string_view name = {});
  KeyName(KeyName&& other) noexcept;
  KeyName& operator=(KeyName&&) = delete;
  KeyName(const KeyName&) = delete;
  KeyName& operator=(const KeyName&) = delete;
  ~KeyName();

  const char16_t* data() const { return UsesHeap() ? HeapUnits() : inside; }
  const char16_t* c_str() const { return data(); }
  std::size_t size() const { return length; }
  std::u16string_view View() const { return {data(), length}; }

 private:
  static constexpr std::size_t kInsideUnits = 15;  // the NUL included

  bool UsesHeap() const { return length >= kInsideUnits; }
  // A longer name's block: its address is kept in the first bytes of `inside`,
  // so that the length fits in the same 32 bytes.
  char16_t* HeapUnits() const {
    char16_t* units;
    std::memcpy(&units, inside, sizeof units);
    return units;
  }

  alignas(char16_t*) char16_t inside[kInsideUnits];
  std::uint16_t length = 0;
};

}  // namespace platform::stand_in
