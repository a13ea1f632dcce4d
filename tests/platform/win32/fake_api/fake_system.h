#pragma once
// The fake Windows system that tests/platform/win32/ runs the real Windows layer against:
// what a test sets up before a program runs (registry, folders, console) and reads back
// after it. Every call of the Win32 API (include/windows.h) checks its documented contract;
// a broken one is recorded as a violation, and what the program left open or allocated at
// its end is a leak. The layer's own types never appear here, nor wchar_t, since the callers
// of this header are built without -fshort-wchar.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win32_fake {

// A fresh system: empty registry and folders, a console for input and output.
void Reset();

// Broken contracts since the last Reset, one line each; a registry change that no
// SHChangeNotify followed is one.
std::vector<std::string> Violations();
// Handles, COM blocks and critical sections that are still open or held.
std::vector<std::string> Leaks();

// --- Registry ---------------------------------------------------------------------------

enum class Root { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig };

// What the key's permissions let the (administrator) program do.
enum class KeyPermissions { kFull, kReadOnly };

// Whom the program runs as. An administrator (elevated) may write where the keys'
// permissions allow; a standard user may only read HKEY_LOCAL_MACHINE and
// HKEY_CLASSES_ROOT: opening their keys for writing fails with access denied.
enum class ProcessRights { kAdministrator, kStandardUser };
void SetProcessRights(ProcessRights rights);

struct Value {
  std::uint32_t type;
  std::vector<std::uint8_t> data;
  bool operator==(const Value&) const = default;
};

// Creates the key, and every missing one on the way, with the given permissions.
void SeedKey(Root root, std::u16string_view path,
             KeyPermissions permissions = KeyPermissions::kFull);
void SeedValue(Root root, std::u16string_view path, std::u16string_view name, const Value& value);

bool HasKey(Root root, std::u16string_view path);
std::optional<Value> FindValue(Root root, std::u16string_view path, std::u16string_view name);
// The whole registry as text, keys and values in name order: two registries with the same
// content give the same text.
std::string RegistryText();
// The registry that RegistryText described, in place of the one there is, as seeded: no
// call of the program made it.
void LoadRegistryText(std::string_view text);

// A key below a root ("HKEY_CLASSES_ROOT\.zur") or one of its values.
struct RegistryEntry {
  std::u16string keyPath;
  bool isValue = false;
  std::u16string valueName;
  Value value;
};
// Every key below a root and every value, in name order.
std::vector<RegistryEntry> RegistryEntries();

// Every call since the last Reset that asked to write to the registry, granted or not: an
// open or creation with a right to write, a creation, setting or deleting a value, deleting
// a key. One line each, the call and the key's name.
std::vector<std::string> RequestsToWrite();

// The RegOpenKeyExW and RegCreateKeyExW calls since the last Reset, granted or not: the
// program reads and writes only keys it has opened.
std::size_t KeyOpenings();

// Lets `calls` more registry calls that take a key handle run, and fails every later one
// with ERROR_OPERATION_ABORTED, changing nothing, as if the process had been killed there
// (SIZE_MAX: no limit, as after Reset). RegistryCallsMade counts the calls that ran since.
void StopRegistryAfter(std::size_t calls);
std::size_t RegistryCallsMade();

// --- Files ------------------------------------------------------------------------------

void SetCurrentDirectory(std::u16string_view path);
// A file at an absolute path; its folders exist from then on.
void PutFile(std::u16string_view path, std::string_view bytes);
// The file is gone; its folders stay.
void RemoveFile(std::u16string_view path);
// Another program has the file open without sharing it: for good, or until the fake's
// clock has moved on by the given time (only Sleep moves it, at once).
void HoldOpenElsewhere(std::u16string_view path);
void HoldOpenElsewhereFor(std::u16string_view path, std::uint64_t milliseconds);
// The CreateFileW calls since the last Reset, granted or not.
std::size_t FileOpenings();
// The time that the program's Sleep calls took since the last Reset, in milliseconds.
std::uint64_t MillisecondsSlept();
// Each ReadFile returns at most this many bytes, as a read may.
void LimitBytesPerRead(std::size_t bytes);
// Reading any file gives its first `bytes` bytes; a read past them fails with `error`, as a
// failing disk or a lost network share does.
void FailReadsAfter(std::size_t bytes, std::uint32_t error);

// --- Console ----------------------------------------------------------------------------

enum class Output { kConsole, kRedirectedToFile };
enum class Input { kConsoleInLineMode, kConsoleKeys, kRedirectedFromFile, kNone };

// Each write to the console or to the file takes at most `unitsPerWrite` units or bytes.
void SetStandardOutput(Output output, std::size_t unitsPerWrite = SIZE_MAX);
// Typed text (line mode: each "\r\n" ends a line, what follows the last one has no Enter
// yet) or the redirected file's content.
void SetStandardInput(Input input, std::u16string_view typed = u"");

// What reached standard output, as UTF-8 (the console's units converted; a file's bytes).
std::string OutputText();
// What the next reader of the console input gets: the rest of a line already taken into
// a read, then whatever was typed after it.
std::u16string PendingInput();

// --- Text -------------------------------------------------------------------------------

// The user's language, which decides lstrcmpiW: in Turkish, i and I are two letters.
enum class UserLanguage { kEnglish, kTurkish };
void SetUserLanguage(UserLanguage language);
// The code page that CP_THREAD_ACP names: Western European (1252), or UTF-8.
enum class ThreadCodePage { kWestern, kUtf8 };
void SetThreadCodePage(ThreadCodePage codePage);

// --- Shell ------------------------------------------------------------------------------

// The SHChangeNotify calls with SHCNE_ASSOCCHANGED, and what standard output held at the first.
int AssociationChangeNotifications();
std::string OutputTextAtFirstNotification();

}  // namespace win32_fake
