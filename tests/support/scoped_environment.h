#pragma once
// Sets an environment variable, or removes it, for one scope.

#include <stdlib.h>

#include <optional>
#include <string>

class ScopedEnvironment {
 public:
  // A null `value` removes the variable.
  ScopedEnvironment(const char* name, const char* value) : name(name) {
    if (const char* old = ::getenv(name)) previous = old;
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnvironment() {
    if (previous) {
      ::setenv(name, previous->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name;
  std::optional<std::string> previous;
};
