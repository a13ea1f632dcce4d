#pragma once
// The backslash-separated names of a sub-key path, as the registry functions
// take it: a trailing backslash is allowed, a leading or doubled one is not.

#include <string_view>

#include "platform/platform.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

class SubKeyPath {
 public:
  // A null path is the empty one. The path is read once, name by name: every
  // registry call that takes one reads it.
  explicit SubKeyPath(LPCWSTR path) : rest(path == nullptr ? u"" : path) {}

  bool AtEnd() const { return *rest == 0; }

  // The next name, or ERROR_INVALID_PARAMETER for one over the longest a key
  // name may be, or ERROR_BAD_PATHNAME for an empty one.
  LONG Next(std::u16string_view& name) {
    LPCWSTR end = rest;
    while (*end != 0 && *end != u'\\') ++end;
    name = std::u16string_view(rest, static_cast<std::size_t>(end - rest));
    if (name.size() > kMaxKeyNameUnits) return ERROR_INVALID_PARAMETER;
    if (name.empty()) return ERROR_BAD_PATHNAME;
    rest = *end == 0 ? end : end + 1;
    return ERROR_SUCCESS;
  }

 private:
  LPCWSTR rest;
};

}  // namespace platform::registry_model
