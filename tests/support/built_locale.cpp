/*
 * Runs localedef, points LOCPATH at the result and switches the process to the new locale; a
 * failure is kept as text instead of being thrown. The destructor undoes both settings.
 */
#include "support/built_locale.h"

#include <sys/wait.h>

#include <clocale>
#include <cstdlib>

#include "support/scoped_environment.h"

// The name is copied at once, since a later setlocale may overwrite the string returned here.
BuiltLocale::BuiltLocale(const std::string& source, const std::string& charmap)
    : previousLocale(std::setlocale(LC_ALL, nullptr)) {
  const std::string name = source + "." + charmap;
  const std::string output = (folder.Path() / "localedef.out").string();
  // localedef may warn and still build the locale (its status is then 1), so what
  // counts is whether setlocale finds it afterwards.
  const std::string command = "localedef -i " + source + " -f " + charmap + " " +
                              (folder.Path() / name).string() + " >" + output + " 2>&1";
  const int status = std::system(command.c_str());
  // Has to come before setlocale, which searches LOCPATH.
  localePath = std::make_unique<ScopedEnvironment>("LOCPATH", folder.Path().c_str());
  if (std::setlocale(LC_ALL, name.c_str()) != nullptr) return;
  std::string said = ReadWholeFile(output);
  if (said.size() > 300) said.resize(300);
  failure = "localedef cannot build " + name + " (exit status " +
            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
            "; the package locales has its sources): " + said;
}

BuiltLocale::~BuiltLocale() {
  // LOCPATH goes back first, so that the previous locale is looked up where it was found before.
  localePath.reset();
  std::setlocale(LC_ALL, previousLocale.c_str());
}
