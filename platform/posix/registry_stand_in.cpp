#include "platform/posix/registry_stand_in.h"

#include <cstdlib>
#include <mutex>

#include "platform/registry.h"

namespace platform {
namespace stand_in {
namespace {

void EndSessionAtExit() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.session.EndAtExit(registry.tree);
}

}  // namespace

StandInRegistry* StandInRegistry::Create() {
  StandInRegistry* created = new StandInRegistry;
  std::atexit(EndSessionAtExit);
  return created;
}

}  // namespace stand_in

LSTATUS BeginRegistrySession(RegistrySessionMode mode) {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  return registry.session.BeginIn(mode, registry.tree);
}

void EndRegistrySession() {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.session.End(registry.tree);
}

}  // namespace platform
