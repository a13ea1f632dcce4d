// The floor of a store session, for bench/session_targets.sh: reads a file
// whole and writes it durably as another, as a write-back does: a temporary
// file beside the target, fsync, rename over the target, fsync of the folder.
//
//   durable_copy SOURCE TARGET

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ReadAll(const char* path, std::string& text) {
  const int file = open(path, O_RDONLY);
  if (file < 0) return false;
  struct stat status;
  if (fstat(file, &status) != 0) return false;
  text.resize(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t step = read(file, text.data() + done, text.size() - done);
    if (step <= 0) return false;
    done += static_cast<std::size_t>(step);
  }
  return close(file) == 0;
}

bool WriteDurably(const std::string& target, const std::string& text) {
  std::string temporary = target + ".new-XXXXXX";
  const int file = mkstemp(temporary.data());
  if (file < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t step = write(file, text.data() + done, text.size() - done);
    if (step <= 0) return false;
    done += static_cast<std::size_t>(step);
  }
  if (fsync(file) != 0 || close(file) != 0) return false;
  if (rename(temporary.c_str(), target.c_str()) != 0) return false;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
  const int directory = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (directory < 0) return false;
  const bool synced = fsync(directory) == 0;
  close(directory);
  return synced;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  std::string text;
  if (!ReadAll(argv[1], text) || !WriteDurably(argv[2], text)) {
    std::perror("durable_copy");
    return 1;
  }
  return 0;
}
