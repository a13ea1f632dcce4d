#pragma once
// The backslash-separated names of a sub-key path, as the registry functions
// take it: a trailing backslash is allowed, a leading or doubled one is not.

#include <algorithm>
#include <string_view>

#include "platform/platform.h"
#include "platform/registry_model/key_tree.h"

namespace platform::registry_model {

class SubKeyPath {
 public:
  // A null path is the empty one.
  explicit SubKeyPath(LPCWSTR path) : rest(path == nullptr ? u"" : path) {}

  bool AtEnd() const { return rest.empty(); }

  // The next name, or ERROR_INVALID_PARAMETER for one over the longest a key
  // name may be, or ERROR_BAD_PATHNAME for an empty one.
  LONG Next(std::u16string_view& name) {
    const std::size_t end = std::min(rest.find(u'\\'), rest.size());
    name = rest.substr(0, end);
    if (name.size() > kMaxKeyNameUnits) return ERROR_INVALID_PARAMETER;
    if (name.empty()) return ERROR_BAD_PATHNAME;
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return ERROR_SUCCESS;
  }

 private:
  std::u16string_view rest;
};

}  // namespace platform::registry_model
