// The console is UTF-8 on POSIX. Everything goes through the one narrow
// stdout stream, which is flushed after each write.
#include "platform/console.h"

#include <cstdio>
#include <string>

#include "platform/posix/utf8.h"

namespace platform {

void WriteStandardOutput(LPCWSTR text, std::size_t units) {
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
