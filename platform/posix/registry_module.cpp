// Finding RegDeleteKeyExW by name, as on Windows, where older systems lack it.
#include <cstring>
#include <mutex>

#include "platform/posix/registry_stand_in.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform {
namespace {

// Stands for the registry's library; only its address matters.
char registryLibrary;

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  ++registry.testHooks.calls.getModuleHandle;
  if (moduleName == nullptr || lstrcmpiW(moduleName, u"Advapi32.dll") != 0) return nullptr;
  return &registryLibrary;
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  ++registry.testHooks.calls.getProcAddress;
  if (module != &registryLibrary || procName == nullptr || registry.testHooks.deleteKeyExHidden ||
      std::strcmp(procName, "RegDeleteKeyExW") != 0) {
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(&RegDeleteKeyExW);
}

}  // namespace platform
