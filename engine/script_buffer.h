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
    // One unit that fits without growing: nearly every call of the expansion,
    // kept inline so that expanding stays well above 100 MB/s.
    if (count == 1 && block != nullptr && length + 2 < capacity) {
      block[length] = *text;
      block[++length] = 0;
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
  bool AppendSlowly(LPCWSTR text, std::int32_t count);

  std::int32_t length = 0;
  std::int32_t capacity;
  LPWSTR block;
};
