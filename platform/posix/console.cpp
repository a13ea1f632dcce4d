// The console is UTF-8 on POSIX. Everything goes through the one narrow
// stdout stream, which is flushed after each write.
#include "platform/console.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/posix/utf8.h"

namespace platform {

void WriteStandardOutput(LPCWSTR text, std::size_t units) {
  // Output nobody reads any more (a closed pipe) is lost, as on Windows, but
  // must not end the process before the remaining items have run.
  static const auto brokenPipeIgnored = std::signal(SIGPIPE, SIG_IGN);
  static_cast<void>(brokenPipeIgnored);
  std::string bytes;
  posix::AppendUtf8(bytes, text, units, /*strict=*/false);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

void ReadOneInputCharacter() {
  std::fflush(stdout);
  std::getchar();
}

}  // namespace platform
