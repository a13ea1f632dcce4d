#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/utf8.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

using posix::DecodeUtf8;

class StoreTextReader {
 public:
  StoreTextReader(std::string_view text, KeyTree& tree) : rest(text), tree(tree) {}

  bool Read() {
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    std::string_view line;
    if (!NextLine(line) || line != kStoreFileHeader) return false;
    while (NextLine(line)) {
      if (IsBlank(line) || line.front() == ';') continue;
      if (line.front() == '[') {
        if (!ReadKeyLine(line)) return false;
      } else if (current == nullptr || !ReadValueLine(line)) {
        return false;
      }
    }
    return true;
  }

 private:
  bool NextLine(std::string_view& line) {
    if (rest.empty()) return false;
    const std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  static bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
  }

  bool ReadKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return false;
    const std::string_view path = line.substr(1, line.size() - 2);
    std::size_t end = path.find('\\');
    KeyNode* key = FindRoot(path.substr(0, end));
    if (key == nullptr) return false;
    // Keys come in order, so most of the previous key line's path is shared.
    if (opened.empty() || opened.front() != key) opened.assign(1, key);
    std::size_t level = 0;
    while (end != std::string_view::npos) {
      const std::size_t start = end + 1;
      end = path.find('\\', start);
      const std::string_view component =
          path.substr(start, end == std::string_view::npos ? end : end - start);
      if (!DecodeUtf8(component, name) || !IsStorableKeyName(name.c_str(), name.size()) ||
          ++level > kMaxKeyDepth) {
        return false;
      }
      if (level < opened.size() && lstrcmpiW(opened[level]->Name().c_str(), name.c_str()) == 0) {
        key = opened[level];
        continue;
      }
      opened.resize(level);
      KeyNode* child = key->FindSubKey(name.c_str());
      key = child != nullptr ? child : &tree.AddSubKey(*key, name);
      opened.push_back(key);
    }
    opened.resize(level + 1);
    current = key;
    return true;
  }

  KeyNode* FindRoot(std::string_view rootName) {
    for (std::size_t i = 0; i < kRootCount; ++i) {
      if (EqualsAscii(rootName, kRootNames[i])) return &tree.Root(i);
    }
    return nullptr;
  }

  static bool EqualsAscii(std::string_view text, const char* upper) {
    if (text.size() != std::strlen(upper)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != upper[i]) return false;
    }
    return true;
  }

  // A quoted name or text at the start of `line`, which moves past it.
  bool ReadQuoted(std::string_view& line, std::u16string& out) {
    if (line.empty() || line.front() != '"') return false;
    std::string bytes;
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= line.size()) return false;
      const char c = line[i];
      if (c == '"') break;
      if (c == '\\') {
        if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) return false;
        ++i;
      }
      bytes += line[i];
    }
    line.remove_prefix(i + 1);
    return DecodeUtf8(bytes, out);
  }

  bool ReadValueLine(std::string_view line) {
    const bool isDefault = line.front() == '@';
    if (isDefault) {
      line.remove_prefix(1);
      name.clear();
    } else if (!ReadQuoted(line, name) || name.empty() ||
               !IsStorableValueName(name.c_str(), name.size())) {
      return false;
    }
    if (line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    if (!line.empty() && line.front() == '"') {
      std::u16string text;
      if (!ReadQuoted(line, text) || !line.empty()) return false;
      tree.SetValue(*current, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    (text.size() + 1) * 2);
      return true;
    }
    if (line.substr(0, 6) == "dword:") {
      line.remove_prefix(6);
      std::uint32_t number = 0;
      if (line.size() != 8 || !ReadHexNumber(line, number)) return false;
      const BYTE bytes[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
      tree.SetValue(*current, name.c_str(), REG_DWORD, bytes, 4);
      return true;
    }
    DWORD type = REG_BINARY;
    if (line.substr(0, 4) == "hex:") {
      line.remove_prefix(4);
    } else if (line.substr(0, 4) == "hex(") {
      const std::size_t close = line.find("):");
      if (close == std::string_view::npos || close - 4 > 8) return false;
      std::uint32_t number = 0;
      if (!ReadHexNumber(line.substr(4, close - 4), number)) return false;
      type = number;
      line.remove_prefix(close + 2);
    } else {
      return false;
    }
    std::vector<BYTE> bytes;
    if (!ReadHexBytes(line, bytes)) return false;
    tree.SetValue(*current, name.c_str(), type, bytes.data(), bytes.size());
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  static bool ReadHexNumber(std::string_view digits, std::uint32_t& number) {
    if (digits.empty()) return false;
    number = 0;
    for (const char c : digits) {
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Comma-separated two-digit bytes; a line ending in a backslash goes on in the next.
  bool ReadHexBytes(std::string_view line, std::vector<BYTE>& bytes) {
    std::string list;
    while (!line.empty() && line.back() == '\\') {
      line.remove_suffix(1);
      list += line;
      if (!NextLine(line)) return false;
      line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    }
    list += line;
    if (IsBlank(list)) return true;
    std::string_view items = list;
    for (;;) {
      const std::size_t comma = items.find(',');
      std::string_view item = items.substr(0, comma);
      item.remove_prefix(std::min(item.find_first_not_of(" \t"), item.size()));
      while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) return false;
      bytes.push_back(static_cast<BYTE>(HexDigit(item[0]) << 4 | HexDigit(item[1])));
      if (comma == std::string_view::npos) return true;
      items.remove_prefix(comma + 1);
    }
  }

  std::string_view rest;
  KeyTree& tree;
  KeyNode* current = nullptr;
  std::vector<KeyNode*> opened;  // the keys of the last key line, root first
  std::u16string name;
};

}  // namespace

bool ReadStoreText(std::string_view text, KeyTree& tree) {
  return StoreTextReader(text, tree).Read();
}

}  // namespace platform::stand_in
