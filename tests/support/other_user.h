#pragma once
// Another user than root, for the tests of what a run as root must not do on
// that user's behalf: a user and group that need no account, which a forked
// child takes on. Only root can start one.

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

inline constexpr uid_t kOtherUser = 61234;
inline constexpr gid_t kOtherGroup = 61234;

inline bool RunningAsRoot() { return geteuid() == 0; }

// A child process that runs `body` as the other user, with no groups but its
// own; the child's exit status is what `body` returns (125: it could not
// become that user).
class ProcessAsOtherUser {
 public:
  explicit ProcessAsOtherUser(const std::function<int()>& body) : child(fork()) {
    if (child != 0) return;
    if (setgroups(0, nullptr) != 0 || setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
        setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
      _exit(125);
    }
    _exit(body());
  }
  ~ProcessAsOtherUser() { Stop(); }
  ProcessAsOtherUser(const ProcessAsOtherUser&) = delete;
  ProcessAsOtherUser& operator=(const ProcessAsOtherUser&) = delete;

  // Waits for the end: the exit status, or -1 when it was killed.
  int Wait() {
    if (child > 0 && !reaped && waitpid(child, &status, 0) == child) reaped = true;
    return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Ends it at once, if it still runs.
  void Stop() {
    if (child > 0 && !reaped) kill(child, SIGKILL);
    Wait();
  }

 private:
  pid_t child;
  bool reaped = false;
  int status = 0;
};

// Runs `body` as the other user and waits: its exit status.
inline int RunAsOtherUser(const std::function<int()>& body) {
  ProcessAsOtherUser process(body);
  return process.Wait();
}

// Makes `folder` anew, the other user's, and has that user lay it out with
// `prepare`. Whether all of it went well.
inline bool MakeOtherUsersFolder(const std::filesystem::path& folder,
                                 const std::function<void()>& prepare) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (!std::filesystem::create_directories(folder, error) ||
      chown(folder.c_str(), kOtherUser, kOtherGroup) != 0) {
    return false;
  }
  return RunAsOtherUser([&prepare] {
           try {
             prepare();
             return 0;
           } catch (const std::exception&) {
             return 1;
           }
         }) == 0;
}
