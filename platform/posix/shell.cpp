#include "platform/shell.h"

namespace platform {

void NotifyAssociationsChanged() {}

}  // namespace platform
