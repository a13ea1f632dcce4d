/*
 * Starts one of the two built programs in a child process and hands its exit status and captured
 * output back to the test. RunTool prepares the environment, forks, waits for the child and only
 * then reads the two capture files. Those are files rather than pipes, so a child with much output
 * cannot block on a full pipe while the parent waits. The script helpers read from the source
 * tree's script folder, so tests use the shipped texts.
 */
#include "end_to_end/support/run_tool.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace {

// This process's environment with `overrides` set on top.
std::vector<std::string> ChildEnvironment(const Environment& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const auto& [overrideName, value] : overrides) overridden |= name == overrideName;
    if (!overridden) entries.push_back(text);
  }
  // Of several overrides with one name only the last is kept: ZURREG_STORE=a, LC_ALL=C,
  // ZURREG_STORE=b yields LC_ALL=C and ZURREG_STORE=b. A caller's extra entry can thus replace the
  // store path that RunTool puts first.
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    bool replacedLater = false;
    for (std::size_t later = i + 1; later < overrides.size(); ++later) {
      replacedLater |= overrides[later].first == overrides[i].first;
    }
    if (!replacedLater) entries.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return entries;
}

// Runs in the forked child: only system calls from here on.
[[noreturn]] void ExecTool(const char* binary, const std::filesystem::path& currentDir,
                           char* const* environment, const std::filesystem::path& outputFile,
                           const std::filesystem::path& errorFile) {
  const int input = ::open("/dev/null", O_RDONLY);
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A failed step here or a failed execve ends in _exit(127), which skips the exit handlers and
  // stdio buffers copied from the test process.
  if (input >= 0 && output >= 0 && errors >= 0 && ::dup2(input, 0) >= 0 && ::dup2(output, 1) >= 0 &&
      ::dup2(errors, 2) >= 0 && ::chdir(currentDir.c_str()) == 0) {
    char* const arguments[] = {const_cast<char*>(binary), nullptr};
    ::execve(binary, arguments, environment);
  }
  ::_exit(127);
}

}  // namespace

ToolRun RunTool(Program program, const std::filesystem::path& currentDir,
                const std::filesystem::path& storePath, const Environment& extraEnvironment) {
  const char* const binary = program == Program::kZurreg ? ZURREG_BINARY : ZURUNREG_BINARY;
  const TempDir captures;
  const auto outputFile = captures.Path() / "stdout";
  const auto errorFile = captures.Path() / "stderr";

  Environment overrides = {{"ZURREG_STORE", storePath.string()}};
  overrides.insert(overrides.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> entries = ChildEnvironment(overrides);
  std::vector<char*> environment;
  // These pointers lead into the strings of `entries`, which must stay unchanged until the exec.
  // All of this is built before the fork, since allocating in the child could hang on a lock that
  // another thread held.
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) ExecTool(binary, currentDir, environment.data(), outputFile, errorFile);

  int waitStatus = 0;
  // A signal may interrupt the wait, which is then simply repeated.
  while (::waitpid(child, &waitStatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  ToolRun run;
  if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(waitStatus)) run.status = 128 + WTERMSIG(waitStatus);
  run.output = ReadWholeFile(outputFile);
  run.errorOutput = ReadWholeFile(errorFile);
  return run;
}

ToolRun RunTool(const std::filesystem::path& currentDir, const std::filesystem::path& storePath,
                const Environment& extraEnvironment) {
  return RunTool(Program::kZurreg, currentDir, storePath, extraEnvironment);
}

void CopyShippedScripts(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(ZURREG_SCRIPTS_DIR)) {
    if (entry.path().extension() == ".rgs") {
      // Without overwrite_existing, a script already in the folder would make copy_file throw.
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

std::string ShippedScript(const std::string& name) {
  return ReadWholeFile(std::filesystem::path(ZURREG_SCRIPTS_DIR) / name);
}
