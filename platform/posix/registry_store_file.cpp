#include "platform/posix/registry_store_file.h"

namespace platform::stand_in {

const char* const kRootNames[kRootCount] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

bool IsStorableKeyName(LPCWSTR name, std::size_t length) {
  return length > 0 && length <= kMaxKeyNameUnits && IsLineText(name, length);
}

bool IsStorableValueName(LPCWSTR name, std::size_t length) {
  return length <= kMaxValueNameUnits && IsLineText(name, length);
}

}  // namespace platform::stand_in
