#include "platform/registry_testing.h"

#include <mutex>

#include "platform/posix/registry_handles.h"
#include "platform/posix/registry_store.h"

namespace platform::registry_testing {

using registry_store::Store;

void UseInMemoryStore() {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.persistence.KeepInMemory(store.tree);
}

void UseFileStore() {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.persistence.UseFile();
}

void ResetStore() {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  if (store.persistence.Hold(store.tree) != ERROR_SUCCESS) return;
  store.tree.Clear();
  store.persistence.MarkChanged();
  if (store.handles.Count() == 0) store.persistence.Release(store.tree);
}

void SetKeyRefusal(HKEY root, LPCWSTR path, Refusal refusal) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  const int index = registry_store::RootIndex(root);
  if (index < 0) return;
  store.SetRefusal(index, path == nullptr ? u"" : path, refusal);
}

void FailStoreWriteBacks(int error) {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.persistence.FailWriteBacks(error);
}

std::size_t OpenHandleCount() {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  return store.handles.Count();
}

CallCounts RegistryCallCounts() {
  Store& store = Store::Instance();
  std::lock_guard<std::mutex> lock(store.mutex);
  return store.calls;
}

}  // namespace platform::registry_testing
