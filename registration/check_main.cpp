#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>

#include "registration/check_run.h"

// zurcheck: what zurreg (or, with --unregister, zurunreg) would change in the
// registry, without changing it. The locale comes from the environment first,
// so that scripts are read in the user's character set.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool unregister = argc == 2 && std::strcmp(argv[1], "--unregister") == 0;
  if (argc > 2 || (argc == 2 && !unregister)) {
    std::fputs("usage: zurcheck [--unregister]\n", stderr);
    return 1;
  }
  try {
    return RunCheck(unregister ? RunDirection::kUnregister : RunDirection::kRegister);
  } catch (const std::bad_alloc&) {
    std::fputs("zurcheck: out of memory\n", stderr);
    return 1;
  }
}
