#pragma once
// What the registry's two reading calls about a key answer from the model:
// a sub-key's name by its index (RegEnumKeyExW) and the key's counts and
// longest names (RegQueryInfoKeyW). The caller has found the key and checked
// that its handle may enumerate or query; these check the arguments and fill
// what was asked for, as the Windows registry does. Keys have no class and no
// times here: those come back empty and zero.

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

LONG EnumerateSubKey(const KeyNode& key, DWORD index, LPWSTR name, DWORD* nameLength,
                     DWORD* reserved, LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime);

LONG QueryKeyInfo(const KeyNode& key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                  DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                  DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
                  FILETIME* lastWriteTime);

}  // namespace platform::registry_model
