#pragma once
// Keeps the stand-in registry in one file that processes take turns holding.
// The store is held (the lock file beside it locked, the file read anew when
// another process changed it) from the first call that needs it until no key
// handle but the predefined roots is open; then written back if it changed,
// and let go.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/posix/registry_tree.h"

namespace platform::stand_in {

// ZURREG_STORE, else $XDG_STATE_HOME/zurreg/registry.reg, else
// ~/.local/state/zurreg/registry.reg; empty when none can be formed.
std::string StoreFilePath();

class StoreSession {
 public:
  // No file from now on; the tree starts empty.
  void KeepInMemory(KeyTree& tree);
  // The file the environment names from now on, read at the next hold.
  void UseFile();

  // Holds the store for the call being made: 0, or the status every call
  // fails with: ERROR_PATH_NOT_FOUND without a store path, ERROR_BADDB for a
  // file that cannot be read or parsed (and is then left as it is).
  LONG Hold(KeyTree& tree);
  // Writes the changes back and lets the store go. A write that fails keeps
  // the changes, and the hold, so that no other process can change the file
  // under them; the next release tries again.
  void Release(KeyTree& tree);
  // The last try at process end; changes that still cannot be written are
  // reported on standard error, with the path and the reason.
  void Finish(KeyTree& tree);

  // Tests: every write-back fails with this errno value (0: none fail).
  void FailWriteBacks(int error) { failWritesWith = error; }

 private:
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const;
  };

  LONG LoadIfChanged(KeyTree& tree);
  int WriteBack(const KeyTree& tree);
  void Unlock();
  static FileIdentity IdentityOf(const struct stat& status);

  bool inMemory = false;
  bool held = false;
  bool loaded = false;  // the tree is the file as `identity` describes it
  std::string path;
  FileIdentity identity;
  int lockFile = -1;
  int lastWriteError = 0;
  int failWritesWith = 0;
};

}  // namespace platform::stand_in
