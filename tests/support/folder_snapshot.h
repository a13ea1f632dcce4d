#pragma once
// Everything below a folder, the folder too, as one line per entry: its kind,
// owner, group and mode, and a file's content or a link's target. Two
// snapshots that are equal show that nothing there was made, changed or taken.

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

inline std::map<std::string, std::string> SnapshotOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  const auto note = [&entries](const std::filesystem::path& entry) {
    struct stat status {};
    if (lstat(entry.c_str(), &status) != 0) return;
    std::string line = std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid) + " " +
                       std::to_string(status.st_mode) + " ";
    if (S_ISLNK(status.st_mode)) {
      line += "-> " + std::filesystem::read_symlink(entry).string();
    } else if (S_ISREG(status.st_mode)) {
      line += ReadWholeFile(entry);
    }
    entries[entry.string()] = line;
  };
  note(folder);
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    note(entry.path());
  }
  return entries;
}
