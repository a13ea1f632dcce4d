// Finding RegDeleteKeyExW by name, as on Windows, where older systems lack it.
#include <cstring>
#include <mutex>
#include <new>

#include "platform/posix/registry_stand_in.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform {
namespace {

// Stands for the registry's library; only its address matters.
char registryLibrary;

}  // namespace

// Without memory for the registry neither finds anything, as a system short
// of memory would not.
HMODULE GetModuleHandleW(LPCWSTR moduleName) try {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  if (registry.Seam() != nullptr) registry.Seam()->Called(stand_in::SeamCall::kGetModuleHandle);
  if (moduleName == nullptr || lstrcmpiW(moduleName, u"Advapi32.dll") != 0) return nullptr;
  return &registryLibrary;
} catch (const std::bad_alloc&) {
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) try {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  stand_in::RegistrySeam* const seam = registry.Seam();
  if (seam != nullptr) seam->Called(stand_in::SeamCall::kGetProcAddress);
  if (module != &registryLibrary || procName == nullptr ||
      (seam != nullptr && seam->HidesRegDeleteKeyEx()) ||
      std::strcmp(procName, "RegDeleteKeyExW") != 0) {
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(&RegDeleteKeyExW);
} catch (const std::bad_alloc&) {
  return nullptr;
}

}  // namespace platform
