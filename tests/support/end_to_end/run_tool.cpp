/*
 * Starts a tool in a child process with a chosen directory, environment and input, captures its
 * output in files, and turns its end into a ToolRun. The StartedTool constructor prepares
 * everything before it forks, and ExecTool then sets up the child and replaces it with the tool.
 * WaitForOutput, Finish and Kill all collect the child through Reap, which resets `child` to -1 so
 * that it is not waited for or signalled again. The RunTool functions are a start followed
 * directly by Finish.
 */
#include "support/end_to_end/run_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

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
    // Inherited entries that an override names are left out, so the child does not get the same
    // name twice.
    if (!overridden) entries.push_back(text);
  }
  // Of several overrides with one name the last wins: A=1 followed by A=2 yields just A=2.
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    bool replacedLater = false;
    for (std::size_t later = i + 1; later < overrides.size(); ++later) {
      replacedLater |= overrides[later].first == overrides[i].first;
    }
    if (!replacedLater) entries.push_back(overrides[i].first + "=" + overrides[i].second);
  }
  return entries;
}

const char* BinaryOf(Program program) {
  switch (program) {
    case Program::kZurreg:
      return ZURREG_BINARY;
    case Program::kZurunreg:
      return ZURUNREG_BINARY;
    case Program::kZurcheck:
      return ZURCHECK_BINARY;
    case Program::kOtherProgram:
      return ZURREG_OTHER_PROGRAM_BINARY;
  }
  return nullptr;
}

// Runs in the forked child: only system calls from here on. `input` is the
// read end of a pipe, or -1 for input at its end; `arguments` begin with the binary.
[[noreturn]] void ExecTool(char* const* arguments, const std::filesystem::path& currentDir,
                           char* const* environment, int input,
                           const std::filesystem::path& outputFile,
                           const std::filesystem::path& errorFile, std::size_t addressSpaceBytes) {
  // Zero means no limit. The limit is set before execve, which preserves it for the tool.
  if (addressSpaceBytes != 0) {
    const rlimit limit{addressSpaceBytes, addressSpaceBytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
  }
  // Reading from /dev/null gives end of input at once.
  if (input < 0) input = ::open("/dev/null", O_RDONLY);
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int errors = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // dup2 clears close-on-exec on its copy, so the tool keeps the pipe as its standard input. The
  // capture files are opened before chdir, while a relative path to the binary would be resolved
  // from `currentDir`.
  if (input >= 0 && output >= 0 && errors >= 0 && ::dup2(input, 0) >= 0 && ::dup2(output, 1) >= 0 &&
      ::dup2(errors, 2) >= 0 && ::chdir(currentDir.c_str()) == 0) {
    ::execve(arguments[0], arguments, environment);
  }
  ::_exit(127);
}

}  // namespace

StartedTool::StartedTool(Program program, const std::filesystem::path& currentDir,
                         const std::filesystem::path& storePath, Input input,
                         const Environment& extraEnvironment, const Arguments& arguments,
                         std::size_t addressSpaceBytes) {
  // `words` and `entries` own the characters that the pointer arrays refer to, so neither may
  // change between filling those arrays and execve. Both arrays end with a null pointer, as execve
  // requires.
  std::vector<std::string> words = {BinaryOf(program)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argumentPointers;
  for (std::string& word : words) argumentPointers.push_back(word.data());
  argumentPointers.push_back(nullptr);
  Environment overrides = {{"ZURREG_STORE", storePath.string()}};
  // Appended after ZURREG_STORE, so a caller's own setting of that name takes precedence.
  overrides.insert(overrides.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<std::string> entries = ChildEnvironment(overrides);
  std::vector<char*> environment;
  for (std::string& entry : entries) environment.push_back(entry.data());
  environment.push_back(nullptr);

  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps the write end out of the tool. If the tool held a copy itself, it would
  // not see the end of its input when the parent closes its end.
  if (input == Input::kHeldOpen && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ExecTool(argumentPointers.data(), currentDir, environment.data(), pipeEnds[0],
             captures.Path() / "stdout", captures.Path() / "stderr", addressSpaceBytes);
  }
  // The parent keeps just the write end. Without a pipe both ends are -1 and `inputWriter` stays
  // unset.
  if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
  inputWriter = pipeEnds[1];
}

// A tool that was not finished is killed and collected here, so it does not outlive the test.
StartedTool::~StartedTool() {
  if (child > 0) Kill();
  if (inputWriter >= 0) ::close(inputWriter);
}

// Returns false when WNOHANG was given and the child is still running; with 0 it blocks until the
// child ends. A wait interrupted by a signal is repeated.
bool StartedTool::Reap(int options) {
  pid_t reaped;
  while ((reaped = ::waitpid(child, &waitStatus, options)) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (reaped == 0) return false;
  // Once collected, the process id may be given to another process, so it must not be used again.
  child = -1;
  return true;
}

bool StartedTool::WaitForOutput(const std::string& text) {
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    // Checked before the file is read, so that output written just before the tool ended is still
    // found. In the other order, text arriving between the two steps would be missed.
    const bool ended = child < 0 || Reap(WNOHANG);
    if (ReadWholeFile(captures.Path() / "stdout").find(text) != std::string::npos) return true;
    if (ended || Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ToolRun StartedTool::Finish() {
  // Ends the tool's input before the blocking wait, since a tool that reads to the end of its
  // input would otherwise never finish.
  if (inputWriter >= 0) ::close(inputWriter);
  inputWriter = -1;
  // Skipped when WaitForOutput or Kill has already collected the child; `waitStatus` then still
  // holds how it ended.
  if (child > 0) Reap(0);
  ToolRun run;
  if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  // Follows the shell's convention: a tool ended by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(waitStatus)) run.status = 128 + WTERMSIG(waitStatus);
  run.output = ReadWholeFile(captures.Path() / "stdout");
  run.errorOutput = ReadWholeFile(captures.Path() / "stderr");
  return run;
}

// Returns false if the child was already collected. One that has ended but was not yet collected
// still counts, and is collected here.
bool StartedTool::Kill() {
  if (child <= 0) return false;
  ::kill(child, SIGKILL);
  return Reap(0);
}

ToolRun RunTool(Program program, const std::filesystem::path& currentDir,
                const std::filesystem::path& storePath, const Environment& extraEnvironment) {
  // The temporary StartedTool lives to the end of the statement, so its capture files exist while
  // Finish reads them.
  return StartedTool(program, currentDir, storePath, Input::kAtEnd, extraEnvironment).Finish();
}

ToolRun RunTool(Program program, const Arguments& arguments,
                const std::filesystem::path& currentDir, const std::filesystem::path& storePath) {
  return StartedTool(program, currentDir, storePath, Input::kAtEnd, {}, arguments).Finish();
}

ToolRun RunTool(const std::filesystem::path& currentDir, const std::filesystem::path& storePath,
                const Environment& extraEnvironment) {
  return RunTool(Program::kZurreg, currentDir, storePath, extraEnvironment);
}

ToolRun RunToolWithAddressSpace(const std::filesystem::path& currentDir,
                                const std::filesystem::path& storePath, std::size_t bytes) {
  // The limit applies to the child alone, so the test process keeps its own address space.
  return StartedTool(Program::kZurreg, currentDir, storePath, Input::kAtEnd, {}, {}, bytes)
      .Finish();
}

void CopyShippedScripts(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(ZURREG_SCRIPTS_DIR)) {
    // Other files in the scripts folder are passed over. A script of the same name already in
    // `folder` is replaced, so tests should put their own versions there after this call.
    if (entry.path().extension() == ".rgs") {
      std::filesystem::copy_file(entry.path(), folder / entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

std::string ShippedScript(const std::string& name) {
  return ReadWholeFile(std::filesystem::path(ZURREG_SCRIPTS_DIR) / name);
}
