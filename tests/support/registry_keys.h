#pragma once
// Making, finding and reading keys through the platform's registry functions, as
// tests set up a store and look at what a run left in it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

// The access that creating a key asks for in the tests.
inline constexpr platform::REGSAM kReadWrite = platform::KEY_READ | platform::KEY_WRITE;

// A key handle closed with its scope.
class OpenedKey {
 public:
  OpenedKey() = default;
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  ~OpenedKey() { Reset(nullptr); }
  void Reset(platform::HKEY replacement);
  platform::HKEY Take();
  platform::HKEY* Out() { return &handle; }
  platform::HKEY Get() const { return handle; }

 private:
  platform::HKEY handle = nullptr;
};

enum class PathOpening { kReadOnly, kCreatingMissingKeys };

// Opens `path`, its components separated by backslashes, below root one
// component at a time; an empty path is the root itself. Creating, the key is
// opened for reading and writing.
bool OpenPath(platform::HKEY root, std::u16string_view path, PathOpening opening, OpenedKey& key);

bool KeyExists(platform::HKEY root, std::u16string_view path);

// Creates (or opens) `path` below parent in one call. The handle goes to `kept`
// when given, else it is closed again. The registry's status.
platform::LONG CreateKey(platform::HKEY parent, platform::LPCWSTR path,
                         platform::HKEY* kept = nullptr,
                         platform::REGSAM access = kReadWrite);

// Test preconditions: the key, or a REG_SZ value (an empty name is the key's
// default value), with every missing key on the way. A failure fails the test.
void SeedKey(platform::HKEY root, std::u16string_view path);
void SeedString(platform::HKEY root, std::u16string_view path, std::u16string_view name,
                std::u16string_view text);

// A value as a query gives it back: the registry's status and, on success, the
// value's type and data.
struct QueriedValue {
  platform::LONG status = platform::ERROR_FILE_NOT_FOUND;
  platform::DWORD type = 0;
  std::vector<platform::BYTE> data;
};

// The value `name` (null: the default value) of an open key.
QueriedValue QueryValue(platform::HKEY key, const char16_t* name);

// The same of the key at `path` below root, which is opened for it; a key that
// cannot be opened gives ERROR_FILE_NOT_FOUND.
QueriedValue ReadValue(platform::HKEY root, std::u16string_view path, const char16_t* name);
