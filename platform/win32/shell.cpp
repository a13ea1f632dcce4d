#include "platform/shell.h"

#include "platform/win32/system_api.h"

namespace platform {

// The notification that the documentation asks of every program that changes associations.
void NotifyAssociationsChanged() {
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace platform
