#pragma once
// Runs the built zurreg or zurunreg as a user would: from a given current
// folder, with ZURREG_STORE pointing at a given store file and standard input at
// its end.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

struct ToolRun {
  int status = -1;          // the exit status; 128 + signal number when killed
  std::string output;       // standard output, byte for byte
  std::string errorOutput;  // standard error, byte for byte
};

using Environment = std::vector<std::pair<std::string, std::string>>;

enum class Program { kZurreg, kZurunreg };

// `extraEnvironment` is set on top of this process's environment (e.g. LC_ALL).
ToolRun RunTool(Program program, const std::filesystem::path& currentDir,
                const std::filesystem::path& storePath, const Environment& extraEnvironment = {});

// Runs zurreg.
ToolRun RunTool(const std::filesystem::path& currentDir, const std::filesystem::path& storePath,
                const Environment& extraEnvironment = {});

// Copies the four shipped scripts (scripts/*.rgs of the source tree) into `folder`.
void CopyShippedScripts(const std::filesystem::path& folder);

// The text of the shipped script `name` (e.g. "NativeFileType.rgs").
std::string ShippedScript(const std::string& name);
