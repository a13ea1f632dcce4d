#pragma once
// A fixture for tests of the stand-in registry's store file: each case has
// ZURREG_STORE naming `store`, in a folder below `dir` that the first session
// makes, and the stand-in on that file; afterwards the in-memory store again
// and the variable as it was.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/registry_testing.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

class FileStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = dir.Path() / "state" / "registry.reg";
    environment.emplace("ZURREG_STORE", store.c_str());
    platform::registry_testing::UseFileStore();
  }
  void TearDown() override {
    platform::registry_testing::UseInMemoryStore();
    environment.reset();
  }

  // Files in the store's folder other than the store and its lock: what
  // write-backs cut off left behind. None while the folder is not made yet.
  std::size_t StrayFiles() const {
    std::size_t count = 0;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(store.parent_path(), missing)) {
      const std::string name = entry.path().filename().string();
      if (name != "registry.reg" && name != "registry.reg.lock") ++count;
    }
    return count;
  }

  TempDir dir;
  std::filesystem::path store;
  std::optional<ScopedEnvironment> environment;
};
