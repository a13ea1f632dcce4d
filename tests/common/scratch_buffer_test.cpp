#include "common/scratch_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/allocation_hook.h"

namespace {

namespace hook = platform::allocation_hook;

// A grown block keeps the bytes asked for, from the inside storage and from a heap block alike;
// a refused growth leaves the block and its bytes as they were, and nothing leaks.
TEST(ScratchBufferTest, GrowingKeepsTheBytesAndARefusalKeepsTheBlock) {
  const std::string kept = "the bytes read so far";
  const std::int64_t blocksBefore = hook::LiveBlockCount();
  {
    CScratchBuffer<64> buffer;
    char* block = static_cast<char*>(buffer.Allocate(32));
    std::memcpy(block, kept.data(), kept.size());
    EXPECT_EQ(buffer.Grow(64, kept.size()), block);  // still fits inside
    EXPECT_FALSE(buffer.UsesHeap());

    for (const std::size_t bytes : {std::size_t{1000}, std::size_t{100000}}) {
      SCOPED_TRACE(bytes);
      hook::FailEveryAllocation();
      EXPECT_THROW(buffer.Grow(bytes, kept.size()), CZurregException);
      hook::StopFailing();
      EXPECT_EQ(std::string(block, kept.size()), kept);

      block = static_cast<char*>(buffer.Grow(bytes, kept.size()));
      EXPECT_TRUE(buffer.UsesHeap());
      EXPECT_EQ(std::string(block, kept.size()), kept);
      block[bytes - 1] = 'x';  // all of it is there
    }
  }
  EXPECT_EQ(hook::LiveBlockCount(), blocksBefore);
}

}  // namespace
