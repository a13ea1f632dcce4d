#pragma once
// A locale that a test builds for itself with localedef, from the system's locale
// sources into a temporary folder, so that the machine needs no such locale
// installed. While the object lives, LOCPATH names that folder and the process
// runs in the locale; afterwards the locale and LOCPATH are what they were.

#include <memory>
#include <string>

#include "support/temp_dir.h"

class ScopedEnvironment;

class BuiltLocale {
 public:
  // `source` is the locale's definition ("tr_TR"), `charmap` its character set
  // ("UTF-8"); the locale is named "tr_TR.UTF-8".
  BuiltLocale(const std::string& source, const std::string& charmap);
  ~BuiltLocale();
  BuiltLocale(const BuiltLocale&) = delete;
  BuiltLocale& operator=(const BuiltLocale&) = delete;

  // Why the locale is not in force, for the test's skip message; empty when it is.
  const std::string& Failure() const { return failure; }

 private:
  TempDir folder;
  std::string previousLocale;
  std::unique_ptr<ScopedEnvironment> localePath;
  std::string failure;
};
