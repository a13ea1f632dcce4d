#pragma once
// Reading a key's values and sub-keys whole, and adding one key's tree to
// another, through a chosen set of registry functions: the registry functions
// seam, where zurunreg (or zurcheck's overlay) reads the journal and puts a
// saved key back; and writing values and opening keys, as the journal's writer
// does through the platform's functions. (zurreg reads the state of a place
// before a change through platform/registry_model/read_through.h.)
//
// `Functions` is a type whose static members are the registry functions of
// those names that the templates used call: RegOpenKeyExW, RegCreateKeyExW,
// RegCloseKey, RegEnumKeyExW, RegQueryInfoKeyW, RegQueryValueExW, RegEnumValueW,
// RegSetValueExW.

#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/unicode.h"

namespace key_tree_copy {

using platform::BYTE;
using platform::DWORD;
using platform::HKEY;
using platform::LPCWSTR;
using platform::LSTATUS;

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;

  bool operator==(const Value&) const = default;
};

// A REG_SZ value's text, up to its first NUL.
inline std::u16string TextOf(std::span<const BYTE> data) { return platform::TextOfStringData(data); }
inline std::u16string TextOf(const Value& value) { return TextOf(value.data); }

// A REG_SZ value of that text.
inline Value TextValue(std::u16string_view name, std::u16string_view text) {
  Value value{std::u16string(name), platform::REG_SZ, {}};
  for (const char16_t unit : text) {
    value.data.push_back(static_cast<BYTE>(unit & 0xFF));
    value.data.push_back(static_cast<BYTE>(unit >> 8));
  }
  value.data.insert(value.data.end(), {0, 0});
  return value;
}

// What `call` returns, or the registry's status for memory that ran out.
template <typename Call>
LSTATUS Guarded(Call call) noexcept {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return platform::ERROR_OUTOFMEMORY;
  }
}

// A key handle closed when it goes.
template <typename Functions>
class Handle {
 public:
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  LSTATUS Open(HKEY parent, LPCWSTR name, platform::REGSAM access) {
    Close();
    return Functions::RegOpenKeyExW(parent, name, 0, access, &key);
  }
  LSTATUS Create(HKEY parent, LPCWSTR name, platform::REGSAM access, DWORD* disposition = nullptr) {
    Close();
    DWORD ignored = 0;
    return Functions::RegCreateKeyExW(parent, name, 0, nullptr, platform::REG_OPTION_NON_VOLATILE,
                                      access, nullptr, &key,
                                      disposition != nullptr ? disposition : &ignored);
  }
  void Close() {
    if (key != nullptr) Functions::RegCloseKey(key);
    key = nullptr;
  }
  HKEY Get() const { return key; }

 private:
  HKEY key = nullptr;
};

inline constexpr platform::REGSAM kReadWrite = platform::KEY_READ | platform::KEY_WRITE;

// One value: `present` false (and ERROR_SUCCESS) where the key has none of that name.
template <typename Functions>
LSTATUS ReadValue(HKEY key, LPCWSTR name, bool& present, Value& value) {
  present = false;
  DWORD size = 0;
  LSTATUS status = Functions::RegQueryValueExW(key, name, nullptr, &value.type, nullptr, &size);
  for (int attempt = 0; attempt < 4 && status == platform::ERROR_SUCCESS; ++attempt) {
    value.data.resize(size);
    status = Functions::RegQueryValueExW(key, name, nullptr, &value.type,
                                         value.data.empty() ? nullptr : value.data.data(), &size);
    if (status == platform::ERROR_MORE_DATA) {
      status = platform::ERROR_SUCCESS;  // grown meanwhile: again with its new size
      continue;
    }
    if (status != platform::ERROR_SUCCESS) break;
    value.data.resize(size);
    value.name = name == nullptr ? u"" : name;
    present = true;
    return status;
  }
  return status == platform::ERROR_FILE_NOT_FOUND ? platform::ERROR_SUCCESS : status;
}

// Every value of the key, in the registry's order.
template <typename Functions>
LSTATUS ReadValues(HKEY key, std::vector<Value>& values) {
  values.clear();
  DWORD longestName = 0;
  DWORD largestData = 0;
  LSTATUS status =
      Functions::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &longestName, &largestData, nullptr, nullptr);
  std::vector<char16_t> name(std::max<DWORD>(longestName, 255) + 1);
  std::vector<BYTE> data(largestData);
  for (DWORD index = 0; status == platform::ERROR_SUCCESS; ++index) {
    auto nameLength = static_cast<DWORD>(name.size());
    auto size = static_cast<DWORD>(data.size());
    Value value;
    status = Functions::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type,
                                      data.empty() ? nullptr : data.data(), &size);
    if (status == platform::ERROR_MORE_DATA) {
      name.resize(16384);
      data.resize(std::max<std::size_t>(size, data.size() * 2 + 1));
      --index;
      status = platform::ERROR_SUCCESS;
      continue;
    }
    if (status != platform::ERROR_SUCCESS) break;
    value.name.assign(name.data(), nameLength);
    value.data.assign(data.begin(), data.begin() + size);
    values.push_back(std::move(value));
  }
  return status == platform::ERROR_NO_MORE_ITEMS ? platform::ERROR_SUCCESS : status;
}

template <typename Functions>
LSTATUS ReadSubKeyNames(HKEY key, std::vector<std::u16string>& names) {
  names.clear();
  char16_t name[256];
  LSTATUS status = platform::ERROR_SUCCESS;
  for (DWORD index = 0; status == platform::ERROR_SUCCESS; ++index) {
    DWORD length = 256;
    status =
        Functions::RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == platform::ERROR_SUCCESS) names.emplace_back(name, length);
  }
  return status == platform::ERROR_NO_MORE_ITEMS ? platform::ERROR_SUCCESS : status;
}

template <typename Functions>
LSTATUS SetValue(HKEY key, const Value& value) {
  return Functions::RegSetValueExW(key, value.name.c_str(), 0, value.type,
                                   value.data.empty() ? nullptr : value.data.data(),
                                   static_cast<DWORD>(value.data.size()));
}

// Adds to `to` every value and sub-key of `from` that `to` lacks, all the way
// down; what `to` holds already stays as it is. `from` needs KEY_READ, `to`
// kReadWrite. `adjust(path, value)`, with the path of the value's key below
// `path` (`path` for `to` itself), may change a value before it is written, or
// return false to leave it out.
template <typename Functions, typename Adjust>
LSTATUS AddMissing(HKEY from, HKEY to, const std::u16string& path, Adjust adjust) {
  std::vector<Value> values;
  if (LSTATUS status = ReadValues<Functions>(from, values); status != platform::ERROR_SUCCESS) {
    return status;
  }
  for (Value& value : values) {
    DWORD type = 0;
    const LSTATUS found =
        Functions::RegQueryValueExW(to, value.name.c_str(), nullptr, &type, nullptr, nullptr);
    if (found == platform::ERROR_SUCCESS) continue;
    if (found != platform::ERROR_FILE_NOT_FOUND) return found;
    if (!adjust(path, value)) continue;
    if (LSTATUS status = SetValue<Functions>(to, value); status != platform::ERROR_SUCCESS) {
      return status;
    }
  }
  std::vector<std::u16string> names;
  if (LSTATUS status = ReadSubKeyNames<Functions>(from, names); status != platform::ERROR_SUCCESS) {
    return status;
  }
  for (const std::u16string& name : names) {
    Handle<Functions> source;
    Handle<Functions> target;
    LSTATUS status = source.Open(from, name.c_str(), platform::KEY_READ);
    if (status == platform::ERROR_SUCCESS) status = target.Create(to, name.c_str(), kReadWrite);
    if (status == platform::ERROR_SUCCESS) {
      status = AddMissing<Functions>(source.Get(), target.Get(), path + u'\\' + name, adjust);
    }
    if (status != platform::ERROR_SUCCESS) return status;
  }
  return platform::ERROR_SUCCESS;
}

}  // namespace key_tree_copy
