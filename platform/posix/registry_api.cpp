// The registry functions over the stand-in registry: each takes the call lock
// and hands on to the registry in memory, whose rules they are, over the store
// file's session. Nothing is thrown: a registry that cannot be made says so
// with ERROR_OUTOFMEMORY.
#include <mutex>
#include <new>

#include "platform/posix/registry_stand_in.h"
#include "platform/registry.h"

namespace platform {
namespace {

using stand_in::StandInRegistry;

// Runs `call` on the registry under the call lock.
template <typename Call>
LSTATUS OnRegistry(Call call) {
  // The try spans the whole call and not only Instance, so memory that runs out halfway through a
  // registry function also comes back as a status.
  try {
    StandInRegistry& registry = StandInRegistry::Instance();
    // Held until `call` has returned its status; when bad_alloc is thrown, unwinding frees the
    // lock before the handler runs. `call` should use the registry it is given and not the public
    // functions here, which would take the lock again.
    std::lock_guard lock(registry.callLock);
    return call(registry);
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

// To be called with the call lock held, before the registry acts, so that a call that then fails
// is noted too. Without a seam it does nothing.
void NoteCall(StandInRegistry& registry, stand_in::SeamCall call) {
  if (registry.Seam() != nullptr) registry.Seam()->Called(call);
}

}  // namespace

// Answers from the name and length alone: no registry is made and no lock taken, so there is no
// out-of-memory status to report.
bool RegistryHoldsKeyName(LPCWSTR name, std::size_t length) {
  return stand_in::IsStorableKeyName(name, length);
}

bool RegistryHoldsValueName(LPCWSTR name, std::size_t length) {
  return stand_in::IsStorableValueName(name, length);
}

LSTATUS RegOpenKeyExW(HKEY parent, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  // Capturing by reference is enough, here and below, because OnRegistry runs the lambda before it
  // returns.
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegOpenKeyExW(parent, subKey, options, access, result);
  });
}

LSTATUS RegCreateKeyExW(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegCreateKeyExW(parent, subKey, reserved, keyClass, options, access,
                                       securityAttributes, result, disposition);
  });
}

LSTATUS RegCloseKey(HKEY key) {
  // Closing a predefined key needs no registry, even one that cannot be made.
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Index 0 is a root too, hence >= 0. Nothing is released, so a predefined key stays usable
  // however often it is closed.
  if (registry_model::RootIndex(key) >= 0) return ERROR_SUCCESS;
  return OnRegistry([&](StandInRegistry& in) { return in.registry.RegCloseKey(key); });
}

// GetProcAddress hands out this function's address, so callers that look it up by name pass
// through the same lock and note.
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved) {
  return OnRegistry([&](StandInRegistry& in) {
    NoteCall(in, stand_in::SeamCall::kRegDeleteKeyEx);
    return in.registry.RegDeleteKeyExW(key, subKey, view, reserved);
  });
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  return OnRegistry([&](StandInRegistry& in) {
    // Noted as a different call from RegDeleteKeyExW, under the same hold of the lock as the
    // deletion itself.
    NoteCall(in, stand_in::SeamCall::kRegDeleteKey);
    return in.registry.RegDeleteKeyW(key, subKey);
  });
}

// The lock covers one index at a time: between two calls of a walk, another thread may add or
// delete sub-keys.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                      LPWSTR keyClass, DWORD* classLength, FILETIME* lastWriteTime) {
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegEnumKeyExW(key, index, name, nameLength, reserved, keyClass, classLength,
                                     lastWriteTime);
  });
}

// The counts and lengths are of one moment, so a buffer sized by them can be too small by a later
// call.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                         DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength,
                         DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, FILETIME* lastWriteTime) {
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegQueryInfoKeyW(key, keyClass, classLength, reserved, subKeys,
                                        maxSubKeyLength, maxClassLength, values,
                                        maxValueNameLength, maxValueLength, securityDescriptor,
                                        lastWriteTime);
  });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size) {
  // Success speaks for the tree in memory. The store's file is written when the session ends, so a
  // failed write does not show in this status.
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegSetValueExW(key, valueName, reserved, type, data, size);
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  return OnRegistry(
      [&](StandInRegistry& in) { return in.registry.RegDeleteValueW(key, valueName); });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* size) {
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegQueryValueExW(key, valueName, reserved, type, data, size);
  });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength,
                      DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
  // Name, type and data are read under one hold of the lock, so they belong to the same value.
  return OnRegistry([&](StandInRegistry& in) {
    return in.registry.RegEnumValueW(key, index, valueName, valueNameLength, reserved, type, data,
                                     size);
  });
}

}  // namespace platform
