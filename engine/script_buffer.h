#pragma once
// The growing text that variable expansion builds. Its block comes from the
// COM task allocator, so the finished text can be handed to a caller who
// releases it with CoTaskMemFree.

#include <cstdint>

#include "common/types.h"

class CScriptBuffer {
 public:
  // A request below 100 units is raised to 1000. When the block cannot be
  // allocated the buffer holds none; the creator tests HasBlock.
  explicit CScriptBuffer(std::int32_t requestedCapacity);
  CScriptBuffer(const CScriptBuffer&) = delete;
  CScriptBuffer& operator=(const CScriptBuffer&) = delete;
  ~CScriptBuffer();

  // Appends `count` units of `text` (no NUL needed after them) and terminates
  // the result. False on a negative count, an overflow, a capacity that would
  // have to double from above 0x3FFFFFFF units, or a failed reallocation; the
  // buffer then keeps its old block and text.
  bool Append(LPCWSTR text, std::int32_t count) {
    // A short run that fits without growing, the usual case between two
    // references, kept inline; the bound is tested before the copy.
    if (count >= 0 && count <= kInlineUnits && block != nullptr && length + count + 1 < capacity) {
      for (std::int32_t i = 0; i < count; ++i) block[length + i] = text[i];
      length += count;
      block[length] = 0;
      return true;
    }
    return AppendSlowly(text, count);
  }
  // False for a null text; otherwise Append of the text up to its NUL.
  bool AppendString(LPCWSTR text);

  // The caller takes the block and releases it with CoTaskMemFree.
  LPWSTR HandOver();

  bool HasBlock() const { return block != nullptr; }
  LPCWSTR Text() const { return block; }
  std::int32_t Length() const { return length; }
  std::int32_t Capacity() const { return capacity; }

 private:
  static constexpr std::int32_t kInlineUnits = 32;

  bool AppendSlowly(LPCWSTR text, std::int32_t count);

  std::int32_t length = 0;
  std::int32_t capacity;
  LPWSTR block;
};
