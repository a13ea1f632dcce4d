#include "platform/posix/registry_stand_in.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "platform/registry.h"

namespace platform {
namespace stand_in {
namespace {

void EndSessionAtExit() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  registry.session.EndAtExit(registry.Tree());
}

}  // namespace

StandInRegistry* StandInRegistry::Create() {
  std::unique_ptr<StandInRegistry> created(new StandInRegistry);
  // Without the end at exit, changes a run did not end its session for would
  // be lost: no registry, then, rather than one that forgets.
  if (std::atexit(EndSessionAtExit) != 0) throw std::bad_alloc();
  return created.release();
}

}  // namespace stand_in

LSTATUS BeginRegistrySession(RegistrySessionMode mode) {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard lock(registry.callLock);
  return registry.session.BeginIn(mode, registry.Tree());
}

void EndRegistrySession() {
  try {
    stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
    std::lock_guard lock(registry.callLock);
    registry.session.End(registry.Tree());
  } catch (const std::bad_alloc&) {
    // A registry that cannot be made has no session to end.
  }
}

}  // namespace platform
