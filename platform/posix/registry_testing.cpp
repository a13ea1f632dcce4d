#include "platform/registry_testing.h"

#include <mutex>

#include "platform/posix/registry_handles.h"
#include "platform/posix/registry_stand_in.h"

namespace platform::registry_testing {

using stand_in::StandInRegistry;

void UseInMemoryStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.session.KeepInMemory(registry.tree);
}

void UseFileStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.session.UseFile();
}

void ResetStore() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.session.Hold(registry.tree) != ERROR_SUCCESS) return;
  registry.tree.Clear();
  if (registry.handles.Count() == 0) registry.session.Release(registry.tree);
}

void SetKeyRefusal(HKEY root, LPCWSTR path, Refusal refusal) {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const int index = stand_in::RootIndex(root);
  if (index < 0) return;
  registry.SetRefusal(index, path == nullptr ? u"" : path, refusal);
}

void FailStoreWriteBacks(int error) {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.session.FailWriteBacks(error);
}

std::size_t OpenHandleCount() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.handles.Count();
}

CallCounts RegistryCallCounts() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.calls;
}

}  // namespace platform::registry_testing
