#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the object goes.

#include <filesystem>
#include <string_view>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path; }

  // Writes `content` byte for byte to `name` inside the folder; returns its path.
  std::filesystem::path WriteFile(const std::filesystem::path& name,
                                  std::string_view content) const;

 private:
  std::filesystem::path path;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
