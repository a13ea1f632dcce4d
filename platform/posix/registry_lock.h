#pragma once
// The lock that every registry call takes for its length. Taken and released
// inline, one atomic instruction each, when no other thread holds it; a thread
// that finds it held sleeps in the kernel until the holder lets go, so a
// holder that waits long (on the store file's lock) costs the others no spin.

#include <atomic>

namespace platform::stand_in {

class RegistryLock {
 public:
  RegistryLock() = default;
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

  void lock() {
    int expected = kFree;
    if (!state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire)) {
      LockHeldElsewhere();
    }
  }

  void unlock() {
    if (state.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) state.notify_one();
  }

 private:
  enum : int { kFree, kHeld, kHeldWithWaiters };

  // Marks the lock as waited for, then sleeps until it is free; the lock is
  // taken still marked, since other waiters may sleep on it too.
  [[gnu::noinline]] void LockHeldElsewhere() {
    while (state.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree) {
      state.wait(kHeldWithWaiters, std::memory_order_relaxed);
    }
  }

  std::atomic<int> state{kFree};
};

}  // namespace platform::stand_in
