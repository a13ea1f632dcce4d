/*
 * Lists a key's sub-keys one at a time and sums up its counts and longest lengths. Both functions
 * only read the node they are given; the handle and its rights are the caller's business. Keys are
 * reported with an empty class and zero times.
 */
#include "platform/registry_model/key_queries.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform::registry_model {

LONG EnumerateSubKey(const KeyNode& key, DWORD index, LPWSTR name, DWORD* nameLength,
                     DWORD* reserved, LPWSTR keyClass, DWORD* classLength,
                     FILETIME* lastWriteTime) {
  // classLength may come without keyClass, but not the other way round, as the room would be
  // unknown.
  if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
      (keyClass != nullptr && classLength == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  const KeyNode* child = key.SubKeyAt(index);
  if (child == nullptr) return ERROR_NO_MORE_ITEMS;
  const std::u16string_view childName = child->Name();
  // Equal is too small, because the NUL needs a unit: a name of 3 units needs *nameLength of at
  // least 4 and returns 3. Nothing has been written yet, so the caller can retry with larger
  // buffers.
  if (childName.size() >= *nameLength || (keyClass != nullptr && *classLength == 0)) {
    return ERROR_MORE_DATA;
  }
  std::copy(childName.begin(), childName.end(), name);
  name[childName.size()] = 0;
  *nameLength = static_cast<DWORD>(childName.size());
  if (keyClass != nullptr) keyClass[0] = 0;
  if (classLength != nullptr) *classLength = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG QueryKeyInfo(const KeyNode& key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                  DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                  DWORD* maxValueNameLength, DWORD* maxValueLength, DWORD* securityDescriptor,
                  FILETIME* lastWriteTime) {
  // The other outputs are each optional: null means the caller does not want that figure.
  if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (keyClass != nullptr) {
    // No room even for the NUL; this returns before any figure is filled in.
    if (*classLength == 0) return ERROR_MORE_DATA;
    keyClass[0] = 0;
  }
  if (classLength != nullptr) *classLength = 0;
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(key.SubKeys().size());
  // The length leaves out the NUL: for names of 2 and 5 units it is 5, and EnumerateSubKey then
  // needs room for 6. Without sub-keys it is 0.
  if (maxSubKeyLength != nullptr) {
    std::size_t longest = 0;
    for (const KeyNode& child : key.SubKeys()) longest = std::max(longest, child.Name().size());
    *maxSubKeyLength = static_cast<DWORD>(longest);
  }
  if (maxClassLength != nullptr) *maxClassLength = 0;
  if (values != nullptr) *values = static_cast<DWORD>(key.Values().size());
  // Only when asked: counting a key's sub-keys, as remove mode does for every
  // key it meets, must not cost a walk over the key's values.
  if (maxValueNameLength != nullptr || maxValueLength != nullptr) {
    // The name is measured in 16-bit units without its NUL, the data in bytes. The two maxima may
    // come from different values, and both stay 0 for a key without values.
    std::size_t longestName = 0;
    std::size_t largestData = 0;
    for (const auto& value : key.Values()) {
      longestName = std::max(longestName, value.Name().size());
      largestData = std::max(largestData, value.Data().size());
    }
    if (maxValueNameLength != nullptr) *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength != nullptr) *maxValueLength = static_cast<DWORD>(largestData);
  }
  if (securityDescriptor != nullptr) *securityDescriptor = 0;
  if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

}  // namespace platform::registry_model
