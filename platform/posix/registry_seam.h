#pragma once
// What tests change or watch in the stand-in registry, through one interface
// that only the tests' build installs (tests/support/registry_testing.cpp):
// keys that refuse access, a system without RegDeleteKeyExW, and the calls
// that tell the two ways of deleting a key apart. The tool installs none.

#include "platform/platform.h"
#include "platform/posix/registry_tree.h"

namespace platform::stand_in {

enum class SeamCall { kGetModuleHandle, kGetProcAddress, kRegDeleteKeyEx, kRegDeleteKey };

class RegistrySeam {
 public:
  virtual ~RegistrySeam() = default;
  // Each call of these functions, before it does anything.
  virtual void Called(SeamCall call) = 0;
  // Whether GetProcAddress finds no RegDeleteKeyExW, as on older systems.
  virtual bool HidesRegDeleteKeyEx() const = 0;
  // Whether this access to a key of the tree is refused with ERROR_ACCESS_DENIED.
  virtual bool Refuses(const KeyTree& tree, const KeyNode& key, REGSAM access) const = 0;
};

}  // namespace platform::stand_in
