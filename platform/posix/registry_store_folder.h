#pragma once
// The store file's folder, opened once for a session. Every step on the store
// goes through that open folder, never through a path looked up again: the
// lock file, the store itself, the temporary file of a write-back and the
// rename that puts it in place, and the new file's owner and mode, which come
// from the opened old file. So a run over a folder that another user can
// write (root over a user's store) touches nothing outside that folder.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry_testing.h"

namespace platform::stand_in {

// Whether opening the folder may make the folders that are missing on the way.
enum class MissingFolders { kMake, kLeave };

// What a step gives instead of an errno value when the store is refused: a
// link that is not followed, a lock file that is a link. The reason is in the
// step's `refusal`, for the one line that names the refused store.
inline constexpr int kStoreRefused = -1;

class StoreFolder {
 public:
  StoreFolder() = default;
  ~StoreFolder() { Close(); }
  StoreFolder(const StoreFolder&) = delete;
  StoreFolder& operator=(const StoreFolder&) = delete;

  // Opens the folder of the store that `path` names, from the root folder
  // down, one component at a time, each opened from the one before without
  // following a link. A link, the store's own name included, is followed
  // (its target walked the same way) only where the user running this
  // process or root owns it and no folder on the way can be written by
  // anybody else (a sticky folder of that user's or root's counts as such):
  // a store kept in a dotfiles repository or a synced folder stays there,
  // while another user's link, which could point anywhere, refuses the store.
  // With kMake a missing folder is made for its owner only, unless a `..`
  // follows it. 0, an errno value, or kStoreRefused.
  int Open(const std::string& path, MissingFolders missing, std::string& refusal);
  bool IsOpen() const { return folder >= 0; }
  void Close();

  // The store's path once its links are followed, for messages and to tell
  // whether two sessions have the same store.
  std::string StorePath() const { return folderPath + "/" + name; }

  // Opens the lock file beside the store, `NAME.lock`, making it when missing
  // (a file this process makes has the folder's owner and group). A lock file
  // that is a link or no regular file refuses the store. 0, an errno value,
  // or kStoreRefused; `lockFile` is open on 0 only.
  int OpenLockFile(int& lockFile, std::string& refusal) const;

  // Opens the store for reading, without following a link and without waiting
  // for a writer. -1 with errno set when it cannot be opened (ELOOP: it is a
  // link now).
  int OpenStoreFile() const;

  // Removes the temporary files that write-backs cut off by a crash or a kill
  // left beside the store. Only while the store's lock is held: then no other
  // write-back can be under way.
  void RemoveStaleTemporaryFiles() const;

  // Gives the store the content that `write` writes to the open file it is
  // handed (0, or an errno value): to a temporary file in the folder, flushed
  // to the disk, then renamed over the store within the folder and the rename
  // flushed, so that a crash leaves the old file or the new one, never a torn
  // one. The new file has the owner, group and mode of `old` (the opened old
  // file's status) before it replaces it; a first file (`old` null) has the
  // folder's owner and group and is for its owner only. 0, or the errno value
  // of the first step that failed; the store is then as it was. `written` is
  // the new file's status. Each step that succeeds is added to `steps`, for
  // the tests.
  int ReplaceStore(const struct stat* old, const std::function<int(int openFile)>& write,
                   struct stat& written, std::vector<registry_testing::WriteBackStep>& steps) const;

 private:
  void GiveFolderOwner(int openFile) const;

  int folder = -1;
  std::string folderPath;  // as walked, for messages
  std::string name;        // the store's file name in the folder
};

// Writes all of the bytes, going on after interruptions. 0, or an errno value.
int WriteAll(int openFile, const char* bytes, std::size_t size);

}  // namespace platform::stand_in
