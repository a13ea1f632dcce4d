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

// kOtherProgram: another program that writes the registry, as zurreg does but
// with no journal (support/end_to_end/other_program_main.cpp).
enum class Program { kZurreg, kZurunreg, kZurcheck, kOtherProgram };

using Arguments = std::vector<std::string>;

// `extraEnvironment` is set on top of this process's environment (e.g. LC_ALL).
ToolRun RunTool(Program program, const std::filesystem::path& currentDir,
                const std::filesystem::path& storePath, const Environment& extraEnvironment = {});
// The same, with arguments on the command line after the program's name.
ToolRun RunTool(Program program, const Arguments& arguments,
                const std::filesystem::path& currentDir, const std::filesystem::path& storePath);

// Runs zurreg.
ToolRun RunTool(const std::filesystem::path& currentDir, const std::filesystem::path& storePath,
                const Environment& extraEnvironment = {});

// Runs zurreg with its address space limited to `bytes`, as `ulimit -v` limits
// it, so that its allocations fail where the limit is met.
ToolRun RunToolWithAddressSpace(const std::filesystem::path& currentDir,
                                const std::filesystem::path& storePath, std::size_t bytes);

// Where a started run's standard input stands: at its end, so that the run ends
// at its prompt at once, or held open, so that the run waits there for its key.
enum class Input { kAtEnd, kHeldOpen };

// A run started and left going, for tests that look at it while it runs. One
// that is neither finished nor killed is killed when the object goes.
class StartedTool {
 public:
  // `addressSpaceBytes`: the limit of the run's address space; 0 for none.
  StartedTool(Program program, const std::filesystem::path& currentDir,
              const std::filesystem::path& storePath, Input input,
              const Environment& extraEnvironment = {}, const Arguments& arguments = {},
              std::size_t addressSpaceBytes = 0);
  ~StartedTool();
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  // Waits until standard output holds `text`; false when the run ended without
  // printing it, or did not print it within half a minute.
  bool WaitForOutput(const std::string& text);

  // Sends the key (closes standard input) and waits for the end.
  ToolRun Finish();

  // Ends the run at once with SIGKILL (a run that has already ended just goes);
  // false when it had been reaped before.
  bool Kill();

 private:
  bool Reap(int options);

  TempDir captures;
  int inputWriter = -1;
  int child = -1;
  int waitStatus = 0;
};

// Copies the four shipped scripts (scripts/*.rgs of the source tree) into `folder`.
void CopyShippedScripts(const std::filesystem::path& folder);

// The text of the shipped script `name` (e.g. "NativeFileType.rgs").
std::string ShippedScript(const std::string& name);
