/*
 * Saves the current directory, enters the folder and returns in the destructor; all threads share
 * the setting.
 */
#pragma once
// Makes a folder the process's current directory for one scope.

#include <filesystem>

class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& folder)
      : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCurrentDirectory() {
    // With an error code the call reports failure without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path previous;
};
