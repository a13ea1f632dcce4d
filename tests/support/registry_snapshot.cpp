/*
 * Walks a registry tree depth first and gathers it into one string. AppendTree writes a line for
 * the key, lets AppendValues add its values, then opens each subkey and recurses into it before
 * moving on to the next. Names and paths pass through Narrow, so the text is plain ASCII. The
 * root's own path is empty, and its children's paths therefore start with a backslash.
 */
#include "support/registry_snapshot.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace platform;

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      narrow.push_back(static_cast<char>(unit));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
      narrow += escaped;
    }
  }
  return narrow;
}

void AppendValues(HKEY key, std::string& out) {
  for (DWORD index = 0;; ++index) {
    // A registry value name has at most 16383 characters, which leaves room for the terminator.
    std::vector<char16_t> name(16384);
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return;
    }
    // The spare byte keeps the buffer non-empty for a value without data.
    std::vector<BYTE> data(size + 1);
    DWORD dataSize = size;
    RegQueryValueExW(key, name.data(), nullptr, &type, data.data(), &dataSize);
    out += "  value '" + Narrow(std::u16string(name.data(), nameLength)) + "' type " +
           std::to_string(type) + ":";
    for (DWORD i = 0; i < dataSize; ++i) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02x", data[i]);
      out += hex;
    }
    out += "\n";
  }
}

void AppendTree(HKEY key, const std::u16string& path, std::string& out) {
  out += "key " + Narrow(path) + "\n";
  AppendValues(key, out);
  for (DWORD index = 0;; ++index) {
    char16_t name[256];
    DWORD nameLength = 256;
    if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return;
    }
    HKEY child = nullptr;
    // A subkey that refuses reading is noted by its path, and its siblings are still visited.
    if (RegOpenKeyExW(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) {
      out += "unreadable " + Narrow(path + u"\\" + name) + "\n";
      continue;
    }
    AppendTree(child, path + u"\\" + name, out);
    RegCloseKey(child);
  }
}

}  // namespace

std::string RegistrySnapshot(HKEY root) {
  std::string out;
  AppendTree(root, u"", out);
  return out;
}
