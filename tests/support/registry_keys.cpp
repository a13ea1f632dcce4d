/*
 * Opens, creates, seeds and reads registry keys for the tests. OpenPath is the shared route: it
 * walks a path one key at a time, and the existence check, the seeding and ReadValue build on it,
 * while CreateKey hands its whole path to one call. OpenedKey owns a handle, and its Reset and
 * Take let the walk pass ownership from one key to the next.
 */
#include "support/registry_keys.h"

#include <gtest/gtest.h>

#include "support/wide_text.h"

using namespace platform;

// The held handle is closed first, so the replacement must not be that same handle.
void OpenedKey::Reset(HKEY replacement) {
  if (handle != nullptr) RegCloseKey(handle);
  handle = replacement;
}

// Afterwards the object holds nothing, and closing the handle is up to the caller.
HKEY OpenedKey::Take() {
  HKEY taken = handle;
  handle = nullptr;
  return taken;
}

bool OpenPath(HKEY root, std::u16string_view path, PathOpening opening, OpenedKey& key) {
  const bool create = opening == PathOpening::kCreatingMissingKeys;
  const REGSAM access = create ? KEY_READ | KEY_WRITE : KEY_READ;
  // An empty path skips the loop and succeeds with the root opened.
  if (RegOpenKeyExW(root, nullptr, 0, access, key.Out()) != ERROR_SUCCESS) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string name(path.substr(start, end - start));
    OpenedKey next;
    const LONG status = create ? RegCreateKeyExW(key.Get(), name.c_str(), 0, nullptr, 0, access,
                                                 nullptr, next.Out(), nullptr)
                               : RegOpenKeyExW(key.Get(), name.c_str(), 0, access, next.Out());
    // On failure `key` still holds the last key that was reached.
    if (status != ERROR_SUCCESS) return false;
    key.Reset(next.Take());
    // For "A\B" the names are cut at 0 to 1 and 2 to 3, and start = 4 ends the loop. A single
    // trailing backslash adds no empty name.
    start = end + 1;
  }
  return true;
}

bool KeyExists(HKEY root, std::u16string_view path) {
  OpenedKey key;
  return OpenPath(root, path, PathOpening::kReadOnly, key);
}

LONG CreateKey(HKEY parent, LPCWSTR path, HKEY* kept, REGSAM access) {
  HKEY key = nullptr;
  const LONG status = RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, &key, nullptr);
  // `kept` is written only on success.
  if (status != ERROR_SUCCESS) return status;
  if (kept != nullptr) {
    *kept = key;
  } else {
    RegCloseKey(key);
  }
  return status;
}

void SeedKey(HKEY root, std::u16string_view path) {
  OpenedKey key;
  // A failed ASSERT marks the test as failed but returns from this function only; the calling test
  // runs on unless it checks.
  ASSERT_TRUE(OpenPath(root, path, PathOpening::kCreatingMissingKeys, key)) << NarrowAscii(path);
}

void SeedString(HKEY root, std::u16string_view path, std::u16string_view name,
                std::u16string_view text) {
  OpenedKey key;
  ASSERT_TRUE(OpenPath(root, path, PathOpening::kCreatingMissingKeys, key)) << NarrowAscii(path);
  const std::u16string value(text);
  const std::u16string valueName(name);
  // The size is in bytes and includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
  ASSERT_EQ(RegSetValueExW(key.Get(), name.empty() ? nullptr : valueName.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * 2)),
            ERROR_SUCCESS);
}

QueriedValue QueryValue(HKEY key, const char16_t* name) {
  QueriedValue value;
  DWORD size = 0;
  // The first call asks for the size, the second fills the buffer.
  value.status = RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  if (value.status != ERROR_SUCCESS) return value;
  value.data.resize(size);
  value.status = RegQueryValueExW(key, name, nullptr, &value.type, value.data.data(), &size);
  // A failed read leaves no data behind, so `data` has content only with a success status.
  value.data.resize(value.status == ERROR_SUCCESS ? size : 0);
  return value;
}

QueriedValue ReadValue(HKEY root, std::u16string_view path, const char16_t* name) {
  OpenedKey key;
  // The error from opening the path is not passed on; the result is a default QueriedValue.
  if (!OpenPath(root, path, PathOpening::kReadOnly, key)) return QueriedValue{};
  return QueryValue(key.Get(), name);
}
