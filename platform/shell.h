#pragma once
// What the shell is told about a run's changes.

namespace platform {

// Tells the shell that file associations changed, so that it drops what it cached of them
// (types, icons, handlers). Called once, after the run's last registry change. The POSIX
// build has no shell to tell.
void NotifyAssociationsChanged();

}  // namespace platform
