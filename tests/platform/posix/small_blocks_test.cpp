// Small blocks: every block its own bytes, whatever the mix of sizes, of
// blocks given back and of threads taking them at once.
#include "platform/posix/small_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

using platform::stand_in::GiveBackSmallBlock;
using platform::stand_in::kLargestSmallBlock;
using platform::stand_in::SmallBlockSize;
using platform::stand_in::TakeSmallBlock;

struct Taken {
  unsigned char* block;
  std::size_t bytes;
  unsigned char mark;
};

// Takes and gives back blocks of random sizes, each filled with its own mark
// and checked when it is given back and at the end.
void TakeAndGiveBack(unsigned seed, int steps) {
  std::mt19937 random(seed);
  std::vector<Taken> taken;
  const auto intact = [](const Taken& t) {
    for (std::size_t i = 0; i < t.bytes; ++i) {
      if (t.block[i] != t.mark) return false;
    }
    return true;
  };
  for (int step = 0; step < steps; ++step) {
    if (taken.empty() || random() % 3 != 0) {
      const std::size_t bytes = 1 + random() % (random() % 8 == 0 ? kLargestSmallBlock : 120);
      auto* block = static_cast<unsigned char*>(TakeSmallBlock(bytes));
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block) % 8, 0u);
      const auto mark = static_cast<unsigned char>(random());
      std::memset(block, mark, SmallBlockSize(bytes));
      taken.push_back({block, SmallBlockSize(bytes), mark});
    } else {
      const std::size_t at = random() % taken.size();
      ASSERT_TRUE(intact(taken[at])) << step;
      GiveBackSmallBlock(taken[at].block, taken[at].bytes);
      taken[at] = taken.back();
      taken.pop_back();
    }
  }
  for (const Taken& t : taken) {
    ASSERT_TRUE(intact(t));
    GiveBackSmallBlock(t.block, t.bytes);
  }
}

TEST(SmallBlocksTest, EveryBlockKeepsItsBytesThroughTakingAndGivingBack) {
  TakeAndGiveBack(1, 20000);
  // A block given back serves the next one of its size.
  void* block = TakeSmallBlock(40);
  GiveBackSmallBlock(block, 40);
  EXPECT_EQ(TakeSmallBlock(33), block);
  GiveBackSmallBlock(block, 33);
}

TEST(SmallBlocksTest, ThreadsTakeAndGiveBackAtOnce) {
  std::vector<std::thread> threads;
  for (unsigned seed = 0; seed < 4; ++seed) {
    threads.emplace_back([seed] { TakeAndGiveBack(seed + 10, 20000); });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
