/*
 * Builds, reads and prints registry trees for tests through the platform registry calls. The path
 * helpers all go through OpenPath, which walks one component at a time and leaves the last handle
 * in an OpenedKey, so handles close when the helper returns. Dump instead recurses by enumeration
 * and turns a root into text. StoreTest selects the in-memory store before the case body and
 * resets it before and after.
 */
#pragma once
// Shared by the engine tests: an empty in-memory store for each case, a way to
// seed it, and a dump of a whole root that cases compare with one string.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/hresult.h"
#include "platform/registry.h"
#include "platform/registry_testing.h"

namespace store_fixture {

namespace testing_hooks = platform::registry_testing;

inline std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
  return narrow;
}

// Every char becomes one unit by itself, so this suits ASCII; a UTF-8 sequence would turn into one
// unit per byte.
inline std::u16string Widen(std::string_view text) { return {text.begin(), text.end()}; }

// A key handle closed with its scope.
class OpenedKey {
 public:
  OpenedKey() = default;
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;
  ~OpenedKey() { Reset(nullptr); }
  void Reset(HKEY replacement) {
    if (handle != nullptr) platform::RegCloseKey(handle);
    handle = replacement;
  }
  HKEY Take() {
    HKEY taken = handle;
    handle = nullptr;
    return taken;
  }
  // Gives out the raw slot without closing what is in it, so the object has to be empty or the old
  // handle is lost and stays open.
  HKEY* Out() { return &handle; }
  HKEY Get() const { return handle; }

 private:
  HKEY handle = nullptr;
};

// Opens (for reading) or creates `path`, its components separated by
// backslashes, below root; an empty path is the root itself.
inline bool OpenPath(HKEY root, std::u16string_view path, bool create, OpenedKey& key) {
  const platform::REGSAM access =
      create ? platform::KEY_READ | platform::KEY_WRITE : platform::KEY_READ;
  // The walk starts with the root in `key`, which is why an empty path succeeds without entering
  // the loop.
  if (platform::RegOpenKeyExW(root, nullptr, 0, access, key.Out()) != 0) return false;
  std::size_t start = 0;
  while (start < path.size()) {
    // With "a\b" the rounds take 0 to 1 ("a"), then 2 to 3 ("b"), and start becomes 4, past the
    // end. One trailing backslash adds no component.
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string name(path.substr(start, end - start));
    OpenedKey next;
    const LONG status =
        create ? platform::RegCreateKeyExW(key.Get(), name.c_str(), 0, nullptr, 0, access, nullptr,
                                           next.Out(), nullptr)
               : platform::RegOpenKeyExW(key.Get(), name.c_str(), 0, access, next.Out());
    if (status != 0) return false;
    // The child was opened through the parent, so the parent can be closed only now. Take empties
    // `next`, or its destructor would close the handle just handed over.
    key.Reset(next.Take());
    start = end + 1;
  }
  return true;
}

inline bool KeyExists(HKEY root, std::u16string_view path) {
  OpenedKey key;
  return OpenPath(root, path, false, key);
}

inline void SeedKey(HKEY root, std::u16string_view path) {
  OpenedKey key;
  // An ASSERT in a helper returns from the helper only; the calling case records the failure and
  // carries on.
  ASSERT_TRUE(OpenPath(root, path, true, key)) << Narrow(path);
}

// A REG_SZ value; an empty name is the key's default value.
inline void SeedString(HKEY root, std::u16string_view path, std::u16string_view name,
                       std::u16string_view text) {
  OpenedKey key;
  ASSERT_TRUE(OpenPath(root, path, true, key)) << Narrow(path);
  const std::u16string value(text);
  const std::u16string valueName(name);
  ASSERT_EQ(platform::RegSetValueExW(key.Get(), name.empty() ? nullptr : valueName.c_str(), 0,
                                     platform::REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * 2)),
            0);
}

// Only `found` says whether the rest counts: a failed second query leaves `data` already sized.
struct StoredValue {
  bool found = false;
  DWORD type = 0;
  std::vector<BYTE> data;
};

inline StoredValue ReadValue(HKEY root, std::u16string_view path, const char16_t* name) {
  StoredValue value;
  OpenedKey key;
  if (!OpenPath(root, path, false, key)) return value;
  DWORD size = 0;
  // Without a buffer the query reports just type and size; the second call then fills a buffer of
  // that size.
  if (platform::RegQueryValueExW(key.Get(), name, nullptr, &value.type, nullptr, &size) != 0) {
    return value;
  }
  value.data.resize(size);
  if (platform::RegQueryValueExW(key.Get(), name, nullptr, &value.type, value.data.data(),
                                 &size) != 0) {
    return value;
  }
  value.data.resize(size);
  value.found = true;
  return value;
}

inline std::string FormatData(DWORD type, const BYTE* data, DWORD size) {
  // The last unit is taken to be the terminator and dropped: 8 bytes print as 3 units. A REG_SZ of
  // odd or zero size falls through to the "other:" hex form.
  if (type == platform::REG_SZ && size % 2 == 0 && size >= 2) {
    const auto* text = reinterpret_cast<const char16_t*>(data);
    return "\"" + Narrow(std::u16string_view(text, size / 2 - 1)) + "\"";
  }
  const char* prefix = type == platform::REG_DWORD    ? "dword:"
                       : type == platform::REG_BINARY ? "hex:"
                       : type == platform::REG_MULTI_SZ ? "multi:"
                                                          : "other:";
  std::string formatted = prefix;
  for (DWORD i = 0; i < size; ++i) {
    // Room for a comma, two digits and the NUL.
    char byte[4];
    std::snprintf(byte, sizeof byte, "%s%02x", i == 0 ? "" : ",", data[i]);
    formatted += byte;
  }
  return formatted;
}

inline void DumpKey(HKEY key, const std::string& path, std::string& out) {
  // On the heap: the dump recurses as deep as the tree.
  std::vector<char16_t> name(16384);
  std::vector<BYTE> data(65536);
  for (DWORD index = 0;; ++index) {
    // Both lengths go in as capacity and come back as the size found, so they are set again for
    // every value; otherwise a short name would shrink the room for the next.
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (platform::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, data.data(),
                                &size) != 0) {
      break;
    }
    const std::string valueName = nameLength == 0 ? "@" : Narrow({name.data(), nameLength});
    out += path + "|" + valueName + "=" + FormatData(type, data.data(), size) + "\n";
  }
  for (DWORD index = 0;; ++index) {
    // A key name has at most 255 characters, plus the terminator.
    DWORD nameLength = 256;
    if (platform::RegEnumKeyExW(key, index, name.data(), &nameLength, nullptr, nullptr, nullptr,
                                nullptr) != 0) {
      break;
    }
    const std::u16string childName(name.data(), nameLength);
    const std::string childPath = (path.empty() ? "" : path + "\\") + Narrow(childName);
    out += childPath + "\n";
    OpenedKey child;
    if (platform::RegOpenKeyExW(key, childName.c_str(), 0, platform::KEY_READ, child.Out()) == 0) {
      DumpKey(child.Get(), childPath, out);
    }
  }
}

// Every key below root as its path, every value as "path|name=data"; a key's
// values come right after it, then its sub-keys.
inline std::string Dump(HKEY root = platform::HKEY_CURRENT_USER) {
  std::string out;
  DumpKey(root, "", out);
  return out;
}

// Each case starts from an empty store and must leave no key handle open.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_hooks::UseInMemoryStore();
    testing_hooks::ResetStore();
  }
  void TearDown() override {
    // Counted before the reset, so the number is what the case itself left open.
    EXPECT_EQ(testing_hooks::OpenHandleCount(), 0u) << "a key handle was left open";
    testing_hooks::ResetStore();
  }
};

}  // namespace store_fixture
