#include "platform/posix/registry_stand_in.h"

#include <cstdlib>

#include "platform/registry.h"

namespace platform {
namespace stand_in {
namespace {

void EndSessionAtExit() {
  StandInRegistry& registry = StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.session.EndAtExit(registry.tree);
}

}  // namespace

StandInRegistry& StandInRegistry::Instance() {
  // Never destroyed: the session's end at exit runs after static destructors may have.
  static StandInRegistry* const registry = [] {
    StandInRegistry* created = new StandInRegistry;
    std::atexit(EndSessionAtExit);
    return created;
  }();
  return *registry;
}

}  // namespace stand_in

void EndRegistrySession() {
  stand_in::StandInRegistry& registry = stand_in::StandInRegistry::Instance();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.session.End(registry.tree);
}

}  // namespace platform
