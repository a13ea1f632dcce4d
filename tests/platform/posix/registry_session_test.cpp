// The store file as processes see it: each process's changes on disk once its
// session ends, processes taking turns a session at a time, nothing lost or
// overwritten.
#include "platform/posix/registry_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/registry_testing.h"
#include "registry/registry_key.h"
#include "support/file_store_test.h"
#include "support/file_system_calls.h"
#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace {

using namespace platform;
namespace hooks = platform::registry_testing;
namespace fs = std::filesystem;

// Runs `body` in a child process; its result is the exit status. With
// `errors`, the child's standard error is collected there.
int InChild(const std::function<int()>& body, std::string* errors = nullptr) {
  // Without `errors` no pipe is made and the array stays unset, so each later use of it is guarded
  // by the same test. The pipe has to exist before the fork for both processes to share it.
  int pipeEnds[2];
  if (errors != nullptr && pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (errors != nullptr) {
      // Standard error becomes a copy of the write end. Both original descriptors are then closed,
      // so the child's hold on the pipe ends with its standard error at exit.
      dup2(pipeEnds[1], STDERR_FILENO);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
    }
    const int result = body();
    // The exit also keeps the child out of the rest of the test: it never returns into the
    // caller's code and never runs the fixture's TearDown on the shared folder.
    std::exit(result);  // as a process ends: runs the store's last write-back
  }
  if (errors != nullptr) {
    // A read reports the end of the pipe only when every write end is closed. With the parent's
    // own copy open, the loop below would wait forever after the child has gone.
    close(pipeEnds[1]);
    char block[512];
    // The pipe is drained before the wait. A child that fills the pipe blocks until somebody
    // reads, so waiting first could leave both processes stuck.
    for (ssize_t step; (step = read(pipeEnds[0], block, sizeof block)) > 0;) {
      errors->append(block, static_cast<std::size_t>(step));
    }
    close(pipeEnds[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which no exit status can equal. An exit status keeps only
  // the low 8 bits, so a body's result arrives unchanged only between 0 and 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fixture for tests that end sessions explicitly and then look at the store file, its folder and
// its lock from outside the registry functions.
class RegistrySessionTest : public FileStoreTest {
 protected:
  // The order matters: the simulated write failure is lifted first, so that a session still
  // holding changes can write them and let go of the lock before the base class tears down. The
  // handle count catches a test that left a key open.
  void TearDown() override {
    hooks::FailStoreWriteBacks(0);
    EndRegistrySession();
    EXPECT_EQ(hooks::OpenHandleCount(), 0u);
    FileStoreTest::TearDown();
  }

  std::string StoreBytes() const { return ReadWholeFile(store); }

  // Whether a session holds the store's lock now, in this process or another.
  bool StoreIsLocked() const {
    // The lock file is opened anew because flock ties a lock to the open file description: a
    // second open conflicts even with a lock held by this same process. It is not created here, so
    // a missing lock file counts as unlocked and the question leaves nothing behind.
    const int lock = open((store.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    if (lock < 0) return false;
    // LOCK_NB makes the call fail at once instead of waiting. If the lock is granted, nobody held
    // it, and the close below gives it back.
    const bool locked = flock(lock, LOCK_EX | LOCK_NB) != 0;
    close(lock);
    return locked;
  }
};

// The tree is dumped from memory before the session ends, and a child then compares its own dump,
// read from the file, with that text. Names and values are chosen for what is hard to write as
// text: quotes, backslashes, line breaks, NULs, characters outside ASCII and empty data.
TEST_F(RegistrySessionTest, EveryKindOfValueReadsBackInANewProcess) {
  HKEY key = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"Software\\Z\u00fcr \"quoted\"\\Values", &key), 0);
  const auto setValue = [&](LPCWSTR name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), 0);
  };
  // Text values hold the whole literal, its NUL included.
  const auto setText = [&](LPCWSTR name, DWORD type, const auto& literal, bool terminated = true) {
    // The size is in bytes and `literal` is still an array here, so sizeof counts its NUL. For
    // u"ab" that is 6 bytes, or 4 when the terminator is left off.
    setValue(name, type, literal, static_cast<DWORD>(sizeof literal - (terminated ? 0 : 2)));
  };
  setText(nullptr, REG_SZ, u"default");
  setText(u"quotes \"and\" \\", REG_SZ, u"C:\\x \"y\" \u00e9\U0001F600");
  setText(u"control", REG_SZ, u"a\nb");
  setText(u"embedded NUL", REG_SZ, u"a\0b");
  setText(u"no terminator", REG_SZ, u"ab", false);
  // The literal holds a, NUL, b, NUL and its own closing NUL: 10 bytes, which gives the list its
  // double NUL at the end.
  setText(u"multi", REG_MULTI_SZ, u"a\0b\0");
  const DWORD number = 0x12345678;
  setValue(u"dword", REG_DWORD, &number, 4);
  setValue(u"empty binary", REG_BINARY, nullptr, 0);
  // The other 117 bytes are zero. The length makes the value much longer than the others.
  const BYTE bytes[120] = {1, 2, 3};
  setValue(u"binary", REG_BINARY, bytes, sizeof bytes);
  setValue(u"other type", 0xB, bytes, 8);
  RegCloseKey(key);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"Software\\empty key"), 0);
  // Taken while the session is still open, so it shows the tree as the calls built it, not as the
  // file gives it back.
  const std::string expected = RegistryDump(HKEY_CURRENT_USER);
  EndRegistrySession();
  const std::string written = StoreBytes();
  ASSERT_NE(written.find("[HKEY_CURRENT_USER\\Software\\empty key]"), std::string::npos);

  EXPECT_EQ(InChild([&] {
              hooks::UseFileStore();  // forget the tree inherited from the parent
              if (RegistryDump(HKEY_CURRENT_USER) != expected) return 1;
              // A change that changes nothing writes the same bytes again.
              HKEY again = nullptr;
              RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Z\u00fcr \"quoted\"\\Values", 0,
                            kReadWrite, &again);
              RegSetValueExW(again, u"dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                             4);
              RegCloseKey(again);
              return 0;
            }),
            0);
  // The child has exited by now, so its last write-back is over and the bytes are final.
  EXPECT_EQ(StoreBytes(), written);
}

// Follows one store through three sessions: one that creates it, one begun through a handle left
// over from the first, and one that only reads.
TEST_F(RegistrySessionTest, TheStoreIsWrittenWhenTheSessionEnds) {
  HKEY first = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"first", &first), 0);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"first\\second"), 0);
  // CreateKey has already succeeded twice, yet only the lock is visible from outside: changes stay
  // in memory until the session ends.
  EXPECT_FALSE(fs::exists(store)) << "written before the session's end";
  EXPECT_TRUE(StoreIsLocked());
  EndRegistrySession();
  EXPECT_FALSE(StoreIsLocked());
  EXPECT_NE(StoreBytes().find("[HKEY_CURRENT_USER\\first\\second]"), std::string::npos);
  // Only the owner may enter the folder (0700) or read and write the file (0600). The mask leaves
  // just the permission bits to compare.
  EXPECT_EQ(fs::status(store.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(store).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(StrayFiles(), 0u);

  // A handle outlives its session: using it begins the next one.
  const DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(first, u"later", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            0);
  EXPECT_TRUE(StoreIsLocked());
  RegCloseKey(first);
  EndRegistrySession();
  EXPECT_NE(StoreBytes().find("\"later\"=dword:00000001"), std::string::npos);

  // A session that changes nothing leaves the file alone: not replaced, not
  // rewritten in place (its time is set back, so that any write shows).
  const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  // Setting the times keeps the inode, so the stat that follows is a valid starting point for both
  // comparisons.
  ASSERT_EQ(utimensat(AT_FDCWD, store.c_str(), past, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(store.c_str(), &before), 0);
  // This lookup begins a session and reads the store, so the end of session below has something to
  // end but nothing to write.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"first"));
  EndRegistrySession();
  struct stat after {};
  ASSERT_EQ(stat(store.c_str(), &after), 0);
  // A write-back puts a new file in place by renaming, which would show here as another inode; a
  // write in place would keep the inode but move the time.
  EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten without a change";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The new file reaches the disk before it takes the old one's place, and the
// rename after it, as the system sees the calls; a write-back that fails
// replaces nothing.
TEST_F(RegistrySessionTest, TheNewFileIsFlushedBeforeItReplacesTheOldOne) {
  using Kind = file_system_calls::Call::Kind;
  // Recording starts before the session does, so the result covers everything from taking the
  // store to the end of the write-back.
  const auto writeBack = [&](LPCWSTR key) {
    file_system_calls::StartRecording();
    EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, key), 0);
    EndRegistrySession();
    return file_system_calls::Recorded();
  };
  // The calls' positions: the sync of the file that is the store now, the
  // rename onto the store, and the sync of the store's folder.
  struct Order {
    // SIZE_MAX means "not seen". It is larger than any position, so a missing file sync also fails
    // the "less than" check below, and std::min replaces it with the first match.
    std::size_t fileSync = SIZE_MAX, rename = SIZE_MAX, folderSync = SIZE_MAX;
  };
  const auto orderOf = [&](const std::vector<file_system_calls::Call>& calls) {
    struct stat file {};
    struct stat folder {};
    // The store is looked up after the write-back. A rename keeps the inode, so the store's
    // present inode is also that of the temporary file, and an earlier sync can be matched to it
    // although it then had another name.
    EXPECT_EQ(stat(store.c_str(), &file), 0);
    EXPECT_EQ(stat(store.parent_path().c_str(), &folder), 0);
    Order order;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const file_system_calls::Call& call = calls[i];
      // A call that failed proves nothing about the disk, so it takes no position.
      if (call.result != 0) continue;
      if (call.kind == Kind::kSync && call.device == file.st_dev && call.inode == file.st_ino) {
        order.fileSync = std::min(order.fileSync, i);
      } else if (call.kind == Kind::kRename && call.to == store.filename().string() &&
                 call.device == folder.st_dev && call.inode == folder.st_ino) {
        order.rename = std::min(order.rename, i);
      } else if (call.kind == Kind::kSync && call.isFolder && call.device == folder.st_dev &&
                 call.inode == folder.st_ino && i > order.rename) {
        // Only a folder sync after the rename can make the rename durable. For file sync 0, rename
        // 1, folder sync 2 the order is 0, 1, 2; a folder sync before the rename is passed over,
        // because `rename` is still SIZE_MAX then.
        order.folderSync = std::min(order.folderSync, i);
      }
    }
    return order;
  };

  for (LPCWSTR key : {u"first", u"second"}) {  // a first store file, then its replacement
    const Order order = orderOf(writeBack(key));
    // This alone would also pass if no rename was seen, since any position is below SIZE_MAX; the
    // next check rules that out.
    EXPECT_LT(order.fileSync, order.rename) << "the new file was not flushed before the rename";
    EXPECT_NE(order.rename, SIZE_MAX) << "the store was not renamed into place";
    EXPECT_NE(order.folderSync, SIZE_MAX) << "the rename was not flushed";
  }

  const std::string before = StoreBytes();
  // From here each write-back reports a full disk. The third key therefore stays in memory, and
  // the old file must keep its bytes.
  hooks::FailStoreWriteBacks(ENOSPC);
  for (const file_system_calls::Call& call : writeBack(u"third")) {
    EXPECT_NE(call.kind, Kind::kRename) << "a failed write-back replaced the store";
  }
  EXPECT_EQ(StoreBytes(), before);
  hooks::FailStoreWriteBacks(0);
  // No new change is made: the key still pending from the failed attempt is enough for this end of
  // session to write and rename.
  file_system_calls::StartRecording();
  EndRegistrySession();
  EXPECT_NE(orderOf(file_system_calls::Recorded()).rename, SIZE_MAX);
  EXPECT_NE(StoreBytes().find("[HKEY_CURRENT_USER\\third]"), std::string::npos);
}

// Each kind of change reaches the file by itself: a fresh process sees it.
TEST_F(RegistrySessionTest, EveryKindOfChangeReachesAFreshProcess) {
  // The constants and helpers are static so that the lambdas in the table can use them without
  // capturing. Only lambdas without captures convert to the plain function pointers stored there.
  static constexpr DWORD kOne = 1;
  static constexpr DWORD kTwo = 2;
  static const auto setDword = [](DWORD value) {
    HKEY key = nullptr;
    LONG status = RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, kReadWrite, &key);
    if (status != 0) return status;
    status = RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
    return status;
  };
  // The value v of k, or 0 when there is none.
  static const auto dword = [] {
    // Zero stands for both "no key" and "no value", which is why the cases store 1 and 2 and never
    // 0.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key) != 0) return DWORD{0};
    DWORD value = 0;
    DWORD size = sizeof value;
    RegQueryValueExW(key, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
  };
  // `change` makes one change and returns its status; `seen` tells whether the tree shows it.
  // `seen` must be false before the change and true afterwards in another process.
  const struct {
    const char* what;
    LONG (*change)();
    bool (*seen)();
  } cases[] = {
      {"create a key", [] { return CreateKey(HKEY_CURRENT_USER, u"k\\new"); },
       [] { return KeyExists(HKEY_CURRENT_USER, u"k\\new"); }},
      {"set a value", [] { return setDword(kTwo); }, [] { return dword() == kTwo; }},
      {"delete a value",
       [] {
         HKEY key = nullptr;
         RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, kReadWrite, &key);
         // The matching check asks for the key as well as for the missing value, so losing the
         // whole key would not pass as deleting the value.
         const LONG status = RegDeleteValueW(key, u"v");
         RegCloseKey(key);
         return status;
       },
       [] { return KeyExists(HKEY_CURRENT_USER, u"k") && dword() == 0; }},
      {"delete a key", [] { return RegDeleteKeyW(HKEY_CURRENT_USER, u"k\\sub\\leaf"); },
       [] {
         // The parent must survive: only the leaf was deleted.
         return KeyExists(HKEY_CURRENT_USER, u"k\\sub") &&
                !KeyExists(HKEY_CURRENT_USER, u"k\\sub\\leaf");
       }},
      {"delete a whole tree",
       [] {
         CRegistryKey user;
         user.OpenKey(HKEY_CURRENT_USER, nullptr, kReadWrite);
         return user.DeleteKeyTree(u"k");
       },
       [] {
         // The sibling `other` must remain, so an empty or lost store does not pass as a deleted
         // tree.
         return !KeyExists(HKEY_CURRENT_USER, u"k") && KeyExists(HKEY_CURRENT_USER, u"other");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ignored;
    // Each case starts from nothing: the file of the case before is removed and the tree in memory
    // forgotten, then the same small tree is built again with v = 1.
    fs::remove(store, ignored);
    hooks::UseFileStore();
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"k\\sub\\leaf"), 0);
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"other"), 0);
    ASSERT_EQ(setDword(kOne), 0);
    EndRegistrySession();
    // Shows that the check can fail. Without this, a check that is true from the start would prove
    // nothing about the change.
    ASSERT_FALSE(c.seen());
    // The check itself began a session. Ending it gives the change a session of its own, with no
    // other change that could cause the write-back.
    EndRegistrySession();

    ASSERT_EQ(c.change(), 0);
    EndRegistrySession();
    EXPECT_EQ(InChild([&] {
                hooks::UseFileStore();  // forget the tree inherited from the parent
                return c.seen() ? 0 : 1;
              }),
              0);
  }
}

// Covers both sides of a reload: what the other process added or deleted shows up here, and a
// handle from before the reload notices that its key is gone.
TEST_F(RegistrySessionTest, AStoreChangedByAnotherProcessIsReadAnewByTheNextSession) {
  HKEY mine = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"mine", &mine), 0);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"gone"), 0);
  // The child needs the store's lock, so this process has to end its session first. The child's
  // own changes are written when it exits.
  EndRegistrySession();
  ASSERT_EQ(InChild([] {
              return CreateKey(HKEY_CURRENT_USER, u"theirs") == 0 &&
                             RegDeleteKeyW(HKEY_CURRENT_USER, u"mine") == 0 &&
                             RegDeleteKeyW(HKEY_CURRENT_USER, u"gone") == 0
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"theirs"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"gone"));
  const DWORD one = 1;
  // The handle is still open but its key was deleted by the child. The call must report that and
  // must not bring the key back.
  EXPECT_EQ(RegSetValueExW(mine, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_KEY_DELETED);
  RegCloseKey(mine);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"mine again"), 0);
  EndRegistrySession();
  const std::string bytes = StoreBytes();
  for (const char* key : {"\\theirs]", "\\mine again]"}) {
    EXPECT_NE(bytes.find(key), std::string::npos) << key;
  }
  // The closing bracket matters: "\mine]" does not match the line of "mine again", which is meant
  // to be there.
  EXPECT_EQ(bytes.find("\\mine]"), std::string::npos);
}

// Had either process written back a tree it read before the other's last change, some of the 80
// keys would be missing at the end.
TEST_F(RegistrySessionTest, TwoProcessesChangingTheStoreAtOnceKeepBothTheirChanges) {
  constexpr int kKeysEach = 40;
  // Builds the tag, a backslash and two digits: tag p and 27 give p\27. Two digits are enough for
  // the 40 keys of each writer.
  static constexpr auto KeyName = [](char16_t tag, int i) {
    return std::u16string{tag, u'\\', static_cast<char16_t>(u'0' + i / 10),
                          static_cast<char16_t>(u'0' + i % 10)};
  };
  const auto writer = [&](char16_t tag) {
    // The inner lambda copies the tag, since it runs after the call that made it has returned.
    return [tag] {
      for (int i = 0; i < kKeysEach; ++i) {
        if (CreateKey(HKEY_CURRENT_USER, KeyName(tag, i).c_str()) != 0) return 1;
        // Ends the session after keys 9, 19, 29 and 39, so each writer lets go of the store
        // several times and the other can step in between.
        if (i % 10 == 9) EndRegistrySession();
      }
      return 0;
    };
  };
  // The first writer is forked directly because InChild waits for its child; this way both run at
  // the same time.
  const pid_t first = fork();
  if (first == 0) std::exit(writer(u'p')());
  const int second = InChild(writer(u'q'));
  int firstStatus = 0;
  waitpid(first, &firstStatus, 0);
  ASSERT_EQ(second, 0);
  ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
  for (char16_t tag : {u'p', u'q'}) {
    for (int i = 0; i < kKeysEach; ++i) {
      EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, KeyName(tag, i).c_str()));
    }
  }
}

// Three pipes set the order: `ready` tells the test that the holder has the store, `go` tells the
// holder to let go, and `done` brings the waiter's result.
TEST_F(RegistrySessionTest, AProcessWaitsWhileAnotherHoldsTheStore) {
  int ready[2];
  int go[2];
  int done[2];
  // The single | makes all three pipes in any case, and the result is 0 only if each call returned
  // 0.
  ASSERT_EQ(pipe(ready) | pipe(go) | pipe(done), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    CreateKey(HKEY_CURRENT_USER, u"held");  // no handle stays open: the session holds the store
    char signal = 'r';
    // Sent only after CreateKey, so the waiter, forked once this byte has arrived, finds the store
    // already held.
    write(ready[1], &signal, 1);
    read(go[0], &signal, 1);
    EndRegistrySession();
    // _Exit skips the exit handlers, so the session must be ended explicitly before it.
    std::_Exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  const pid_t waiter = fork();
  if (waiter == 0) {
    const LONG status = CreateKey(HKEY_CURRENT_USER, u"waited");
    EndRegistrySession();
    char result = status == 0 ? 'w' : 'x';
    write(done[1], &result, 1);
    std::_Exit(0);
  }
  pollfd waiting{done[0], POLLIN, 0};
  // A poll that returns 0 ran out its 300 ms without a byte: the waiter is still waiting. Any
  // result before `go` is written fails the test.
  EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the waiter went ahead while the store was held";
  write(go[1], &signal, 1);
  char result = 0;
  EXPECT_EQ(read(done[0], &result, 1), 1);
  EXPECT_EQ(result, 'w');
  // Both children are reaped before the tree is checked. Finding both keys shows that the waiter
  // read the holder's file after its wait and added to it.
  waitpid(holder, nullptr, 0);
  waitpid(waiter, nullptr, 0);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"held"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"waited"));
}

TEST_F(RegistrySessionTest, AProcessKilledWhileHoldingTheStoreLeavesTheOldFile) {
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"before"), 0);
  EndRegistrySession();
  const std::string before = StoreBytes();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    HKEY key = nullptr;
    CreateKey(HKEY_CURRENT_USER, u"never written", &key);
    char signal = 'r';
    write(ready[1], &signal, 1);
    // Keeps the session open, with its change unsaved, until the signal comes. SIGKILL runs no
    // exit handlers, so no last write-back can happen.
    pause();
    std::_Exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(StoreBytes(), before);
  // The system drops the dead child's lock along with its descriptors, so this session can begin
  // without any clean-up by hand.
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"never written"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"before"));
}

// What a write-back cut off by a crash left beside the store is cleared away by
// the next holder; other files in the folder are not touched.
TEST_F(RegistrySessionTest, TemporaryFilesOfAnInterruptedWriteBackAreRemoved) {
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"before"), 0);
  EndRegistrySession();
  const fs::path folder = store.parent_path();
  // Both names have exactly six characters after "new-", the form that is to be cleared away.
  for (const char* name : {"registry.reg.new-a1B2c3", "registry.reg.new-ZZZZZZ"}) {
    std::ofstream(folder / name) << "cut off";
  }
  // Near misses that must stay: eight characters after "new-", none at all, another file's name in
  // front, and an unrelated file.
  const std::vector<std::string> others = {"registry.reg.new-toolong1", "registry.reg.new-",
                                           "other.reg.new-a1B2c3", "notes.txt"};
  for (const std::string& name : others) std::ofstream(folder / name) << "keep";

  // A lookup is enough to start the clean-up. The session is not ended before the checks, so the
  // files must already be gone once it has begun.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"before"));
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(folder / name)) << name;
  // Four strays are left, the four in `others`, so the two temporary files are gone.
  EXPECT_EQ(StrayFiles(), others.size());
}

// A failed write-back does not end the session: the changes stay in memory and the lock stays
// held, so no other process can change the file underneath them.
TEST_F(RegistrySessionTest, AFailedWriteKeepsTheChangesAndTheLockAndTriesAgain) {
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"before"), 0);
  EndRegistrySession();
  const std::string before = StoreBytes();
  hooks::FailStoreWriteBacks(ENOSPC);
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"pending"), 0);
  EndRegistrySession();
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_EQ(StrayFiles(), 0u);
  EXPECT_TRUE(StoreIsLocked()) << "the changes are not on disk yet";
  // Answered from memory, since the file on disk does not have this key.
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"pending"));

  // A session begun in the other mode ends this one first: that fails, says
  // so, and keeps the changes, the lock and the mode for the next write-back.
  EXPECT_EQ(BeginRegistrySession(RegistrySessionMode::kReadOnly), ERROR_DISK_FULL);
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_TRUE(StoreIsLocked());
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"later"), 0) << "the session still writes";
  // The disk is still full, yet this succeeds: the session is already in this mode, so nothing has
  // to be ended or written first.
  EXPECT_EQ(BeginRegistrySession(RegistrySessionMode::kReadWrite), ERROR_SUCCESS);

  hooks::FailStoreWriteBacks(0);
  // One write-back now carries both the key from before the mode request and the one made after
  // it.
  EndRegistrySession();
  EXPECT_FALSE(StoreIsLocked());
  EXPECT_NE(StoreBytes().find("\\pending]"), std::string::npos);
  EXPECT_NE(StoreBytes().find("\\later]"), std::string::npos);
}

// In both cases the write-back at the session's end fails. What differs is whether the one at
// process exit can still succeed, and only a loss that is final may be reported.
TEST_F(RegistrySessionTest, WhatCannotBeWrittenByTheEndIsReportedOnStandardError) {
  const struct {
    bool diskStaysFull;
    bool reported;
    bool onDisk;
  } cases[] = {{true, true, false}, {false, false, true}};
  for (const auto& c : cases) {
    std::error_code ignored;
    // Without this, a file from an earlier case could pass for one written by the present case.
    fs::remove(store, ignored);
    std::string errors;
    EXPECT_EQ(InChild(
                  [&] {
                    hooks::FailStoreWriteBacks(ENOSPC);
                    CreateKey(HKEY_CURRENT_USER, u"last");
                    EndRegistrySession();
                    // Lifts the failure after the first attempt, so the attempt made at exit gets
                    // through and nothing is reported.
                    if (!c.diskStaysFull) hooks::FailStoreWriteBacks(0);
                    return 0;
                  },
                  &errors),
              0);
    // The message must name both the store's path and the system's reason, and in the other case
    // neither may appear.
    EXPECT_EQ(errors.find(store.string()) != std::string::npos, c.reported) << errors;
    EXPECT_EQ(errors.find(std::strerror(ENOSPC)) != std::string::npos, c.reported) << errors;
    EXPECT_EQ(fs::exists(store), c.onDisk);
  }
}

TEST_F(RegistrySessionTest, AProcessEndingWithAKeyStillOpenKeepsItsChanges) {
  std::string errors;
  EXPECT_EQ(InChild(
                [] {
                  // The handle is left open on purpose: the write-back at exit must not depend on
                  // every key being closed.
                  HKEY leaked = nullptr;
                  return CreateKey(HKEY_CURRENT_USER, u"left open", &leaked);
                },
                &errors),
            0);
  EXPECT_EQ(errors, "");
  EXPECT_NE(StoreBytes().find("[HKEY_CURRENT_USER\\left open]"), std::string::npos);
}

// Opening, creating, setting and deleting must all fail with ERROR_BADDB, and ending the session
// must leave the bytes as they were. An empty file counts as unreadable too; it is not taken for
// an empty registry.
TEST_F(RegistrySessionTest, AnUnreadableStoreIsNeverOverwritten) {
  const char* const contents[] = {
      "garbage \x01\x02\xFF",
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\k]\n\"v\"=\"truncated",
      "Windows Registry Editor Version 4.00\n\n[HKEY_CURRENT_USER\\k]\n",
      "",
  };
  for (const char* content : contents) {
    dir.WriteFile("state/registry.reg", content);
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"k", 0, nullptr, 0, kReadWrite, nullptr, &key, nullptr),
        ERROR_BADDB);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"k", 0, KEY_READ, &key), ERROR_BADDB);
    const DWORD one = 1;
    // Another root fails as well, because the failure belongs to the whole file and not to the key
    // named in it.
    EXPECT_EQ(RegSetValueExW(HKEY_CLASSES_ROOT, u"v", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_BADDB);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"k"), ERROR_BADDB);
    EndRegistrySession();
    EXPECT_EQ(StoreBytes(), content);
    EXPECT_EQ(StrayFiles(), 0u);
  }
  // The file is read once a session: mended meanwhile, it is read by the next one.
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), ERROR_BADDB);
  // The file is mended while the failed session is still open, so the next call must still fail;
  // only a session begun after the end reads the new content.
  dir.WriteFile("state/registry.reg", "Windows Registry Editor Version 5.00\n\n");
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), ERROR_BADDB);
  EndRegistrySession();
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), 0);
  EndRegistrySession();

  fs::remove(store);
  fs::create_directory(store);  // a store path that is no file
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), ERROR_BADDB);
  EndRegistrySession();
  EXPECT_TRUE(fs::is_directory(store));
}

// An absolute XDG_STATE_HOME wins over HOME and works without it; a relative one is ignored and
// the folder under HOME is used.
TEST_F(RegistrySessionTest, TheDefaultStoreLivesInTheUsersStateFolder) {
  ScopedEnvironment noStore("ZURREG_STORE", nullptr);
  // The table below keeps bare pointers into these two strings, so they have to outlive it.
  const std::string home = (dir.Path() / "home").string();
  const std::string state = (dir.Path() / "xdg").string();
  const struct {
    const char* home;
    const char* stateHome;
    std::string expected;
  } cases[] = {
      {home.c_str(), nullptr, home + "/.local/state/zurreg/registry.reg"},
      {home.c_str(), state.c_str(), state + "/zurreg/registry.reg"},
      {home.c_str(), "relative/ignored", home + "/.local/state/zurreg/registry.reg"},
      {nullptr, state.c_str(), state + "/zurreg/registry.reg"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment homeVariable("HOME", c.home);
    ScopedEnvironment stateVariable("XDG_STATE_HOME", c.stateHome);
    EXPECT_EQ(stand_in::StoreFilePath(), c.expected);
    std::error_code ignored;
    // The first and third cases share a path, as do the second and fourth. Removing the file first
    // makes its existence below prove that this case wrote it.
    fs::remove(c.expected, ignored);
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), 0);
    // The session ends inside the loop body, while both variables still have this case's values.
    EndRegistrySession();
    EXPECT_TRUE(fs::exists(c.expected)) << c.expected;
    EXPECT_EQ(fs::status(fs::path(c.expected).parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
  }
}

TEST_F(RegistrySessionTest, WithoutAnyStorePathEveryCallFails) {
  ScopedEnvironment noStore("ZURREG_STORE", nullptr);
  ScopedEnvironment noHome("HOME", nullptr);
  ScopedEnvironment noState("XDG_STATE_HOME", nullptr);
  HKEY key = nullptr;
  EXPECT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, u"k", 0, nullptr, 0, kReadWrite, nullptr, &key, nullptr),
      ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &key), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(HKEY_LOCAL_MACHINE, u"v"), ERROR_PATH_NOT_FOUND);
  // The failed calls must not have made any folder, lock or store on the way.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

}  // namespace

TEST_F(RegistrySessionTest, AReadOnlySessionReadsWithoutTheLockAndNeverWrites) {
  SeedString(HKEY_CURRENT_USER, u"Software\\Kept", u"name", u"text");
  SeedKey(HKEY_CURRENT_USER, u"Software\\Kept\\Leaf");
  EndRegistrySession();
  const std::string before = StoreBytes();
  struct stat statusBefore {};
  ASSERT_EQ(stat(store.c_str(), &statusBefore), 0);

  // Another process holds the store: a read-only session neither waits nor writes.
  const int lock = open((store.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  // Taken through a descriptor of the test's own. The seeding session has to be over by now, or
  // this call would wait for the test's own process.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const int result = InChild([] {
    alarm(30);  // a session that waits for the lock fails the test instead of hanging it
    hooks::UseFileStore();
    // Each step returns its own number, so a failing exit status names the step.
    if (BeginRegistrySession(RegistrySessionMode::kReadOnly) != 0) return 10;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_READ, &key) != 0) return 11;
    WCHAR text[16];
    DWORD size = sizeof text;
    if (RegQueryValueExW(key, u"name", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) !=
            0 ||
        std::u16string(text) != u"text") {
      return 12;
    }
    const DWORD one = 1;
    const auto* data = reinterpret_cast<const BYTE*>(&one);
    HKEY ignored = nullptr;
    // All eight calls are made before any is judged. They include creating a key that already
    // exists and merely opening one for writing, because asking for write access is refused as
    // well.
    const LONG writes[] = {
        RegCreateKeyExW(HKEY_CURRENT_USER, u"New", 0, nullptr, 0, kReadWrite, nullptr, &ignored,
                        nullptr),
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, nullptr, 0, kReadWrite, nullptr,
                        &ignored, nullptr),
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kept", 0, KEY_WRITE, &ignored),
        RegSetValueExW(key, u"name", 0, REG_DWORD, data, 4),
        RegSetValueExW(HKEY_CURRENT_USER, u"v", 0, REG_DWORD, data, 4),
        RegDeleteValueW(key, u"name"),
        RegDeleteKeyW(key, u"Leaf"),
        RegDeleteKeyExW(HKEY_CURRENT_USER, u"Software\\Kept\\Leaf", 0, 0),
    };
    RegCloseKey(key);
    for (std::size_t i = 0; i < std::size(writes); ++i) {
      // The status is 20 plus the position in the table: 22 means that the open for writing was
      // not refused.
      if (writes[i] != ERROR_ACCESS_DENIED) return 20 + static_cast<int>(i);
    }
    // The one key opened for reading is closed by now, so any handle left would come from a call
    // that was refused.
    if (hooks::OpenHandleCount() != 0) return 30;
    EndRegistrySession();
    return 0;
  });
  // Held until the child has ended, so the lock was taken during everything the child did.
  close(lock);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(StoreBytes(), before);
  struct stat statusAfter {};
  ASSERT_EQ(stat(store.c_str(), &statusAfter), 0);
  EXPECT_EQ(statusAfter.st_ino, statusBefore.st_ino);
  EXPECT_EQ(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
  EXPECT_EQ(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
  EXPECT_EQ(StrayFiles(), 0u);
}

// Reading a store that does not exist shows an empty tree and no error, and must not create the
// folder or the lock file that a writing session needs.
TEST_F(RegistrySessionTest, AReadOnlySessionOfAMissingStoreMakesNothing) {
  EXPECT_EQ(BeginRegistrySession(RegistrySessionMode::kReadOnly), 0);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software"));
  EndRegistrySession();
  EXPECT_TRUE(fs::is_empty(dir.Path())) << "a folder, lock or store was made";
  // The mode holds until another is asked for.
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), ERROR_ACCESS_DENIED);
  // Changing the mode ends the read-only session first. It has no changes to write, so the switch
  // succeeds and the next create is allowed.
  EXPECT_EQ(BeginRegistrySession(RegistrySessionMode::kReadWrite), 0);
  EXPECT_EQ(CreateKey(HKEY_CURRENT_USER, u"k"), 0);
  EndRegistrySession();
  EXPECT_TRUE(fs::exists(store));
}
