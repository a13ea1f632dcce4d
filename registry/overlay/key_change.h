#pragma once
// One difference between what the overlay read from the real registry and
// what it holds: a key or a value that would be created, changed or removed.

#include <string>
#include <vector>

#include "platform/platform.h"

enum class ChangeKind { kCreated, kChanged, kRemoved };

struct KeyChange {
  ChangeKind kind = ChangeKind::kCreated;
  // From the root's full name on: "HKEY_CLASSES_ROOT\.zur".
  std::u16string keyPath;
  // A change of the key itself, or of one of its values.
  bool isValue = false;
  // The value's name, empty for the key's default value.
  std::u16string valueName;
  // What the value holds afterwards (for a removed one: what it held).
  platform::DWORD type = 0;
  std::vector<platform::BYTE> data;
  // A changed value's type and data before the change.
  platform::DWORD previousType = 0;
  std::vector<platform::BYTE> previousData;
};
