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

// --- Files ------------------------------------------------------------------------------

void SetCurrentDirectory(std::u16string_view path);
// A file at an absolute path; its folders exist from then on.
void PutFile(std::u16string_view path, std::string_view bytes);
// Another program has the file open without sharing it.
void HoldOpenElsewhere(std::u16string_view path);
// Each ReadFile returns at most this many bytes, as a read may.
void LimitBytesPerRead(std::size_t bytes);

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
