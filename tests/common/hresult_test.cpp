#include "common/hresult.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(HresultFromWin32, MapsStatusesAsTheSystemDoes) {
  const struct {
    std::uint32_t code;
    std::uint32_t expected;
  } cases[] = {
      {0, 0},
      {2, 0x80070002u},
      {5, 0x80070005u},
      {534, 0x80070216u},
      {0x12345u, 0x80072345u},
      {0x80004005u, 0x80004005u},  // already a failure: unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(c.code)), c.expected) << c.code;
  }
}
