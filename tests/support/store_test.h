#pragma once
// A fixture for tests of code that reaches the registry: each case starts from
// an empty in-memory store and must leave no key handle open.

#include <gtest/gtest.h>

#include "support/registry_testing.h"

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::registry_testing::UseInMemoryStore();
    platform::registry_testing::ResetStore();
  }
  void TearDown() override {
    EXPECT_EQ(platform::registry_testing::OpenHandleCount(), 0u) << "a key handle was left open";
    platform::registry_testing::ResetStore();
  }
};
