#pragma once
// The store file's folder: made when missing, and the one place where a
// write-back replaces the file durably, through a temporary file beside it.

#include <functional>
#include <string>

namespace platform::stand_in {

std::string FolderOf(const std::string& file);

// The file that `file` names once the symbolic links it is are followed (a
// link's target may be a link again), whether or not that file exists: a
// store kept in a dotfiles repository or a synced folder stays there.
// `file` itself when it is no link, or when the links go round.
std::string FollowLinks(const std::string& file);

// Gives a file this process has just made in `folder` the folder's owner and
// group, so that a store folder of another user (root running over a user's
// store) gets no files that user cannot open. Does nothing where this process
// may not give a file away.
void GiveFolderOwner(int openFile, const std::string& folder);

// Makes the folder and any missing folder above it, each for its owner only.
// 0, or the errno value of the first that cannot be made.
int MakeFolders(const std::string& folder);

// Removes the temporary files that write-backs of `file` cut off by a crash
// or a kill left beside it. Only while the store's lock is held: then no
// other write-back can be under way.
void RemoveStaleTemporaryFiles(const std::string& file);

// Gives `file` the content that `write` writes to the open file it is handed
// (0, or an errno value): to a temporary file beside it, flushed to the disk,
// then renamed over it and the rename flushed, so that a crash leaves the old
// file or the new one, never a torn one. The new file has the old one's
// owner, group and mode before it replaces it; a first file has the folder's
// owner and group and is for its owner only. 0, or the errno value of the
// first step that failed; the old file is then as it was.
int ReplaceFileDurably(const std::string& file, const std::function<int(int openFile)>& write);

// Writes all of the bytes, going on after interruptions. 0, or an errno value.
int WriteAll(int openFile, const char* bytes, std::size_t size);

}  // namespace platform::stand_in
