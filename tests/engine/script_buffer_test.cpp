/*
 * Pins how CScriptBuffer sizes, grows and gives away its block of UTF-16 text. The allocation hook
 * counts allocations, to tell a refusal made up front from a reallocation that was tried, and
 * makes chosen ones fail. Whatever fails, the buffer must keep its earlier text and stay
 * terminated.
 */
#include "engine/script_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/allocation_hook.h"
#include "platform/memory.h"

namespace {
using platform::allocation_hook::AllocationCount;
using platform::allocation_hook::FailAllocationNumber;
using platform::allocation_hook::LiveBlockCount;
using platform::allocation_hook::StopFailing;

// Disarms the hook however a test ends, so that a failure still pending cannot hit the next test.
class ScriptBufferTest : public ::testing::Test {
 protected:
  void TearDown() override { StopFailing(); }
};

TEST_F(ScriptBufferTest, SmallRequestsStartWithAThousandUnits) {
  // Requests below 100, negative ones included, get 1000 units; from 100 on the request is taken
  // as it is.
  const struct {
    std::int32_t request;
    std::int32_t capacity;
  } cases[] = {{-5, 1000}, {0, 1000}, {99, 1000}, {100, 100}, {101, 101}, {5000, 5000}};
  for (const auto& c : cases) {
    CScriptBuffer buffer(c.request);
    ASSERT_TRUE(buffer.HasBlock());
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.request;
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_EQ(buffer.Text()[0], 0);
  }
}

TEST_F(ScriptBufferTest, GrowsByDoublingOnceTheTextWouldFillTheBlock) {
  const std::u16string text(1000, u'x');
  // The capacity doubles while length + count + 1 is not below it. For 450 units, 451 rules out
  // 100, 200 and 400, so the block goes to 800 in one step.
  const struct {
    std::int32_t count;
    std::int32_t capacity;  // after appending count units to an empty buffer of 100
    std::uint64_t reallocations;
  } cases[] = {
      {98, 100, 0},   // 98 units and the NUL leave the last unit free
      {99, 200, 1},   // text and NUL would fill the block exactly
      {199, 400, 1},  // several doublings, one reallocation
      {450, 800, 1},
  };
  for (const auto& c : cases) {
    CScriptBuffer buffer(100);
    const std::uint64_t before = AllocationCount();
    ASSERT_TRUE(buffer.Append(text.data(), c.count)) << c.count;
    EXPECT_EQ(AllocationCount() - before, c.reallocations) << c.count;
    EXPECT_EQ(buffer.Capacity(), c.capacity) << c.count;
    EXPECT_EQ(std::u16string(buffer.Text()), text.substr(0, c.count));
  }
}

TEST_F(ScriptBufferTest, AppendsKeepEarlierTextAndTerminate) {
  CScriptBuffer buffer(0);
  ASSERT_TRUE(buffer.AppendString(u"HKCR"));
  // The count decides, not the terminator: two units of the longer text are taken.
  ASSERT_TRUE(buffer.Append(u"{ ignored", 2));
  ASSERT_TRUE(buffer.AppendString(u""));
  ASSERT_TRUE(buffer.Append(nullptr, 0));
  EXPECT_EQ(std::u16string(buffer.Text()), u"HKCR{ ");
  EXPECT_EQ(buffer.Length(), 6);
  EXPECT_FALSE(buffer.AppendString(nullptr));
  EXPECT_EQ(std::u16string(buffer.Text()), u"HKCR{ ");
}

TEST_F(ScriptBufferTest, RefusesCountsThatOverflowOrCannotBeHeldWithoutAllocating) {
  // Capacity 100 doubles at most to 1,677,721,600: the next doubling would
  // start above 0x3FFFFFFF. These fail before any reallocation or copy.
  const std::int32_t cases[] = {-1, 1677721597, 0x7FFFFFFC, 0x7FFFFFFF};
  for (const std::int32_t count : cases) {
    CScriptBuffer buffer(100);
    ASSERT_TRUE(buffer.AppendString(u"ab"));
    const std::uint64_t before = AllocationCount();
    // The source holds nothing but a NUL, so a copy made before the refusal would read past its
    // end.
    EXPECT_FALSE(buffer.Append(u"", count)) << count;
    EXPECT_EQ(AllocationCount(), before) << count;
    EXPECT_EQ(std::u16string(buffer.Text()), u"ab");
  }
}

TEST_F(ScriptBufferTest, AFailedReallocationKeepsTheOldBlockAndText) {
  const std::int64_t blocksBefore = LiveBlockCount();
  {
    CScriptBuffer buffer(0);
    ASSERT_TRUE(buffer.AppendString(u"kept"));
    // Capacity 1000 doubles at most to 2,097,152,000: the largest count that
    // growth can hold, so the reallocation is attempted (and made to fail).
    FailAllocationNumber(1);
    const std::uint64_t before = AllocationCount();
    // 4 units kept, the count and the NUL make 2,097,151,999, one below the largest capacity.
    EXPECT_FALSE(buffer.Append(u"", 2097151999 - 4 - 1));
    EXPECT_EQ(AllocationCount() - before, 1u);
    StopFailing();
    EXPECT_EQ(buffer.Capacity(), 1000);
    EXPECT_EQ(std::u16string(buffer.Text()), u"kept");
  }
  EXPECT_EQ(LiveBlockCount(), blocksBefore);
}

TEST_F(ScriptBufferTest, AFailedCreationHoldsNoBlockAndAppendsNothing) {
  FailAllocationNumber(1);
  CScriptBuffer buffer(10);
  // The hook is off again before the append, so its refusal comes from the missing block and not
  // from a second failed allocation.
  StopFailing();
  EXPECT_FALSE(buffer.HasBlock());
  EXPECT_FALSE(buffer.AppendString(u"x"));
}

TEST_F(ScriptBufferTest, HandOverLeavesTheBufferEmpty) {
  CScriptBuffer buffer(0);
  ASSERT_TRUE(buffer.AppendString(u"text"));
  // The block now belongs to the caller, who frees it with CoTaskMemFree; the buffer does not
  // start a new one for later appends.
  LPWSTR block = buffer.HandOver();
  EXPECT_FALSE(buffer.HasBlock());
  EXPECT_FALSE(buffer.AppendString(u"more"));
  EXPECT_EQ(std::u16string(block), u"text");
  platform::CoTaskMemFree(block);
}

}  // namespace
