#include "platform/posix/registry_store_file.h"

#include "platform/posix/utf8.h"

namespace platform::stand_in {

const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

bool IsLineText(const char16_t* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char16_t unit = text[i];
    if (IsPlainLineUnit(unit)) continue;  // nearly all text, in one test
    if (unit < 0x20) return false;
    if (posix::IsHighSurrogate(unit)) {
      if (i + 1 == length || !posix::IsLowSurrogate(text[i + 1])) return false;
      ++i;
    } else if (posix::IsLowSurrogate(unit)) {
      return false;
    }
  }
  return true;
}

bool IsStorableKeyName(LPCWSTR name, std::size_t length) {
  return length > 0 && length <= kMaxKeyNameUnits && IsLineText(name, length);
}

bool IsStorableValueName(LPCWSTR name, std::size_t length) {
  return length <= kMaxValueNameUnits && IsLineText(name, length);
}

}  // namespace platform::stand_in
