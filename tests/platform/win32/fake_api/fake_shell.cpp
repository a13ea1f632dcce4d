// The shell's notification of changed associations: after the last registry change of a
// run, with the arguments the documentation gives.

#include "fake_state.h"

namespace win32_fake {
namespace {

struct Shell {
  int notifications = 0;
  std::string outputAtFirst;
  // The first call that changed the registry since the last notification.
  std::string changeNotAnnounced;
};

Shell shell;

}  // namespace

namespace detail {

void ResetShell() { shell = Shell{}; }

void NoteRegistryChange(std::string_view call) {
  if (shell.changeNotAnnounced.empty()) shell.changeNotAnnounced = call;
}

void AddShellViolations(std::vector<std::string>& violations) {
  if (!shell.changeNotAnnounced.empty()) {
    violations.push_back("SHChangeNotify: not called after " + shell.changeNotAnnounced +
                         " changed the registry");
  }
}

}  // namespace detail

int AssociationChangeNotifications() { return shell.notifications; }
std::string OutputTextAtFirstNotification() { return shell.outputAtFirst; }

}  // namespace win32_fake

using namespace win32_fake;

void SHChangeNotify(LONG wEventId, UINT uFlags, LPCVOID dwItem1, LPCVOID dwItem2) {
  if (wEventId != SHCNE_ASSOCCHANGED || uFlags != SHCNF_IDLIST || dwItem1 != nullptr ||
      dwItem2 != nullptr) {
    detail::Violation(
        "SHChangeNotify",
        "associations are announced as (SHCNE_ASSOCCHANGED, SHCNF_IDLIST, null, null)");
    return;
  }
  if (++shell.notifications == 1) shell.outputAtFirst = OutputText();
  shell.changeNotAnnounced.clear();
}
