#pragma once
// zurcheck runs once per process, and its overlay keeps what it read for the whole run. A
// test program runs it many times, on machines set up anew: each run gets a fresh overlay.

#include <new>

#include "registry/overlay/registry_overlay.h"

namespace win32_layer {

inline void StartFreshOverlay() {
  RegistryOverlay& overlay = ProcessRegistryOverlay();
  overlay.~RegistryOverlay();
  ::new (static_cast<void*>(&overlay)) RegistryOverlay();
}

}  // namespace win32_layer
