/*
 * Points the standard output's descriptor at a temporary file while an action runs, then returns
 * the file's content. Because the descriptor itself is replaced, direct writes are caught as well
 * as stdio's. The destructor restores the output even when the action throws.
 */
#include "support/standard_output.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Standard output redirected into a temporary file for the object's life.
class Redirection {
 public:
  Redirection() : file(std::tmpfile()) {
    if (file == nullptr) throw std::runtime_error("no temporary file for the standard output");
    // Text buffered earlier still belongs to the old output.
    std::fflush(stdout);
    savedOutput = dup(STDOUT_FILENO);
    if (savedOutput < 0 || dup2(fileno(file), STDOUT_FILENO) < 0) {
      if (savedOutput >= 0) close(savedOutput);
      std::fclose(file);
      throw std::runtime_error("the standard output cannot be redirected");
    }
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  ~Redirection() {
    std::fflush(stdout);
    dup2(savedOutput, STDOUT_FILENO);
    close(savedOutput);
    std::fclose(file);
  }

  std::string Text() const {
    std::fflush(stdout);
    std::string text;
    char block[512];
    // pread takes its own offset, so reading does not move the position where later output is
    // written.
    for (ssize_t step;
         (step = pread(fileno(file), block, sizeof block, static_cast<off_t>(text.size()))) > 0;) {
      text.append(block, static_cast<std::size_t>(step));
    }
    return text;
  }

 private:
  std::FILE* file;
  int savedOutput = -1;
};

}  // namespace

std::string StandardOutputOf(const std::function<void()>& action) {
  const Redirection redirection;
  action();
  return redirection.Text();
}
