// The registry's lock: one holder at a time, however many threads ask, and a
// holder that keeps it long makes the others wait, not fail.
#include "platform/posix/registry_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::stand_in::RegistryLock;

TEST(RegistryLockTest, OneHolderAtATime) {
  RegistryLock lock;
  long counter = 0;  // changed only under the lock, so no update may be lost
  int holders = 0;
  bool overlapped = false;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        std::lock_guard hold(lock);
        if (++holders != 1) overlapped = true;
        ++counter;
        --holders;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  EXPECT_FALSE(overlapped);
}

TEST(RegistryLockTest, WaitersSleepUntilALongHolderLetsGo) {
  RegistryLock lock;
  lock.lock();
  int done = 0;
  std::vector<std::thread> waiters;
  for (int t = 0; t < 3; ++t) {
    waiters.emplace_back([&] {
      std::lock_guard hold(lock);
      ++done;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(done, 0);
  lock.unlock();
  for (std::thread& waiter : waiters) waiter.join();
  std::lock_guard hold(lock);
  EXPECT_EQ(done, 3);
}

}  // namespace
