/*
 * Lets tests steer and inspect the registry that StandInRegistry::Instance returns. Each function
 * takes callLock before it touches the session, tree, handles or hooks and holds it until it
 * returns. The getters return by value, so a caller keeps no reference into the guarded state.
 */
#include "platform/registry_testing.h"

#include <mutex>

#include "platform/posix/registry_handles.h"
#include "platform/posix/registry_stand_in.h"

namespace platform::registry_testing {

using stand_in::StandInRegistry;

void UseInMemoryStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.session.KeepInMemory(registry.tree);
}

void UseFileStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.session.UseFile();
}

void ResetStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  // Clear runs only once the session has begun; on failure the caller gets no sign that the reset
  // was skipped.
  if (registry.session.Begin(registry.tree) != ERROR_SUCCESS) return;
  registry.tree.Clear();
}

void SetKeyRefusal(HKEY root, LPCWSTR path, Refusal refusal) {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  const int index = stand_in::RootIndex(root);
  // A negative index must not reach the list, because Refuses casts it to std::size_t to pick a
  // root.
  if (index < 0) return;
  // A null path becomes the empty one, which matches the root itself.
  registry.testHooks.SetRefusal(index, path == nullptr ? u"" : path, refusal);
}

void FailStoreWriteBacks(int error) {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.testHooks.writeBackError = error;
}

std::vector<WriteBackStep> LastWriteBackSteps() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  // The copy is made before the lock guard is destroyed, so a later write-back cannot change it.
  return registry.testHooks.writeBackSteps;
}

std::size_t OpenHandleCount() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  return registry.handles.Count();
}

void HideRegDeleteKeyEx(bool hidden) {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.testHooks.deleteKeyExHidden = hidden;
}

CallCounts RegistryCallCounts() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  return registry.testHooks.calls;
}

}  // namespace platform::registry_testing
