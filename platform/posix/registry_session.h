#pragma once
// Keeps the stand-in registry in one file that processes take turns holding,
// each for one session. The first registry call that needs the store begins
// the session: it locks the lock file beside the store and reads the file
// (unless the tree already is the file as this process last read or wrote
// it). Every later call works on the tree alone. The session's end writes
// the tree back once, if it changed, and unlocks; a call after that begins
// a new session. A read-only session reads the file without the lock (a
// write-back renames a whole new file into place, so a reader sees the old
// one or the new one) and never writes it.

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_store_folder.h"
#include "platform/posix/registry_test_hooks.h"
#include "platform/posix/registry_tree.h"

namespace platform::stand_in {

// ZURREG_STORE, else $XDG_STATE_HOME/zurreg/registry.reg, else
// ~/.local/state/zurreg/registry.reg; empty when none can be formed.
std::string StoreFilePath();

class StoreSession {
 public:
  explicit StoreSession(TestHooks& testHooks) : testHooks(testHooks) {}

  // No file from now on; the tree starts empty and sessions hold nothing.
  void KeepInMemory(KeyTree& tree);
  // The file the environment names from now on, read when the next session
  // begins. Ends a session without writing it back.
  void UseFile();

  // Begins a session unless one is open. 0, or the status every call fails
  // with: ERROR_PATH_NOT_FOUND without a store path, a failure to make the
  // folder or the lock file, or ERROR_BADDB for a file that cannot be read or
  // parsed. An unreadable file keeps the session open until its end, so that
  // it is read once, never written, and every call of the session fails; it
  // is named on standard error with the reason, once until a read succeeds.
  // Inline while the session is open, as every registry call asks.
  LONG Begin(KeyTree& tree) {
    if (inMemory || state == State::kOpen) return ERROR_SUCCESS;
    return BeginFromFile(tree);
  }
  // Begins a session in `mode`, which holds for later sessions too; a
  // session open in the other mode ends first.
  LONG BeginIn(RegistrySessionMode newMode, KeyTree& tree);
  bool IsReadOnly() const { return mode == RegistrySessionMode::kReadOnly; }
  // The rights a key handle may have in this session: a read-only one has no
  // right to change values or add sub-keys.
  REGSAM AllowedAccess() const {
    return IsReadOnly() ? ~static_cast<REGSAM>(KEY_SET_VALUE | KEY_CREATE_SUB_KEY) : ~REGSAM{0};
  }
  // Writes the tree back if it changed, and unlocks: 0, or the errno value of
  // a write-back that failed. That keeps the session open, with the changes
  // and the lock, so that no other process changes the file under them; the
  // next end tries again.
  int End(KeyTree& tree);
  // The end at process exit: changes that still cannot be written are
  // reported on standard error, with the path and the reason.
  void EndAtExit(KeyTree& tree);

 private:
  enum class State { kClosed, kOpen, kUnreadable };

  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const;
  };
  static FileIdentity IdentityOf(const struct stat& status);

  LONG BeginFromFile(KeyTree& tree);
  LONG OpenFolder();
  LONG Lock();
  LONG LoadIfChanged(KeyTree& tree);
  LONG Refuse(const std::string& reason);
  void ReportUnreadable(const std::string& reason);
  int WriteBack(const KeyTree& tree);
  void Unlock();

  TestHooks& testHooks;
  bool inMemory = false;
  RegistrySessionMode mode = RegistrySessionMode::kReadWrite;
  State state = State::kClosed;
  bool loaded = false;  // the tree is the file as `identity` describes it
  std::string path;     // as the environment names it
  std::string target;   // the file behind it, once its links are followed
  StoreFolder folder;   // the target's, while a session is open
  FileIdentity identity;
  struct stat storeStatus {};  // of the file as last read or written, while identity.exists
  StoreFileForm form = StoreFileForm::kUtf8;  // of the file as last read
  bool reportedUnreadable = false;
  int lockFile = -1;
};

}  // namespace platform::stand_in
