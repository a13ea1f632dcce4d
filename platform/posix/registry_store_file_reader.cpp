#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/utf8.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

using posix::DecodeUtf8;

constexpr std::size_t kSourceBufferSize = 1 << 16;

// The position of the first `a` or `b` in `text` from `from` on, or the
// text's size. The lines and quoted runs of a store are mostly a few dozen
// bytes: looked for eight bytes at a time, inline, which beats a library
// scan's call for so few.
std::size_t FirstOf(std::string_view text, std::size_t from, char a, char b) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  // The lowest byte of a block is the first in memory.
  static_assert(std::endian::native == std::endian::little);
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t block;
    std::memcpy(&block, text.data() + i, 8);
    const std::uint64_t matchesA = block ^ (kOnes * static_cast<unsigned char>(a));
    const std::uint64_t matchesB = block ^ (kOnes * static_cast<unsigned char>(b));
    // A high bit for each byte that is zero in either: a borrow can mark a
    // byte above the first one found, never below it.
    const std::uint64_t found =
        (((matchesA - kOnes) & ~matchesA) | ((matchesB - kOnes) & ~matchesB)) & kHighBits;
    if (found != 0) return i + static_cast<std::size_t>(std::countr_zero(found) / 8);
  }
  for (; i < text.size(); ++i) {
    if (text[i] == a || text[i] == b) return i;
  }
  return text.size();
}

// How many bytes `a` and `b` share from their start, compared eight at a time:
// a key line's path is mostly its predecessor's.
std::size_t CommonPrefixSize(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= limit; i += 8) {
    std::uint64_t left;
    std::uint64_t right;
    std::memcpy(&left, a.data() + i, 8);
    std::memcpy(&right, b.data() + i, 8);
    if (left != right) return i + static_cast<std::size_t>(std::countr_zero(left ^ right) / 8);
  }
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// The lines of the store text, each without its line end, from text in
// memory as it stands or from a source through a buffer. A line stays valid
// until the next one is taken; a line longer than the buffer grows it.
class StoreTextLines {
 public:
  explicit StoreTextLines(std::string_view text)
      : next(text.data()), end(text.data() + text.size()) {}
  explicit StoreTextLines(const StoreTextSource& source)
      : source(&source), buffer(kSourceBufferSize) {
    next = end = buffer.data();
  }

  // False at the end of the text, or once the source has failed.
  bool Next(std::string_view& line) {
    std::size_t scanned = 0;
    for (;;) {
      if (failed) return false;
      const std::string_view unread(next, static_cast<std::size_t>(end - next));
      const std::size_t lineEnd = FirstOf(unread, scanned, '\n', '\n');
      if (lineEnd != unread.size()) {
        line = unread.substr(0, lineEnd);
        next += lineEnd + 1;
        break;
      }
      scanned = unread.size();
      if (!Refill()) {
        if (failed || next == end) return false;
        // The last line, without a line end; moved by the refill.
        line = std::string_view(next, static_cast<std::size_t>(end - next));
        next = end;
        break;
      }
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  bool Failed() const { return failed; }

 private:
  // Keeps the unfinished line at the start of the buffer and reads more after
  // it. False when nothing more came.
  bool Refill() {
    if (source == nullptr || atEnd) return false;
    const std::size_t kept = static_cast<std::size_t>(end - next);
    // Grown while the line fills half of it, so that every read brings at
    // least half a buffer.
    if (kept > buffer.size() / 2) {
      std::vector<char> larger(buffer.size() * 2);
      std::memcpy(larger.data(), next, kept);
      buffer.swap(larger);
    } else if (kept != 0) {
      std::memmove(buffer.data(), next, kept);
    }
    next = buffer.data();
    end = next + kept;
    const std::ptrdiff_t got = (*source)(buffer.data() + kept, buffer.size() - kept);
    if (got < 0 || static_cast<std::size_t>(got) > buffer.size() - kept) {
      failed = true;
      return false;
    }
    if (got == 0) {
      atEnd = true;
      return false;
    }
    end += got;
    return true;
  }

  const StoreTextSource* source = nullptr;
  std::vector<char> buffer;
  const char* next;
  const char* end;
  bool atEnd = false;
  bool failed = false;
};

class StoreTextReader {
 public:
  StoreTextReader(StoreTextLines& lines, KeyTree& tree) : lines(lines), tree(tree) {}

  bool Read() {
    std::string_view line;
    if (!NextLine(line)) return false;
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (line != kStoreFileHeader) return false;
    while (NextLine(line)) {
      if (IsBlank(line) || line.front() == ';') continue;
      if (line.front() == '[') {
        if (!ReadKeyLine(line)) return false;
      } else if (current == nullptr || !ReadValueLine(line)) {
        return false;
      }
    }
    return !lines.Failed();
  }

 private:
  bool NextLine(std::string_view& line) { return lines.Next(line); }

  static bool IsBlank(std::string_view line) {
    for (const char c : line) {
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  bool ReadKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return false;
    const std::string_view path = line.substr(1, line.size() - 2);
    // Keys come in order, so most of a key line's path is the previous one's:
    // the levels it shares byte for byte are the same keys, found again
    // without decoding and comparing their names.
    const std::size_t shared = SharedLevels(path);
    opened.resize(shared);
    levelEnds.resize(shared);
    std::size_t end;
    KeyNode* key;
    if (shared == 0) {
      end = path.find('\\');
      key = FindRoot(path.substr(0, end));
      if (key == nullptr) return false;
      opened.push_back(key);
      levelEnds.push_back(end == std::string_view::npos ? path.size() : end);
    } else {
      key = opened.back();
      end = levelEnds.back() == path.size() ? std::string_view::npos : levelEnds.back();
    }
    while (end != std::string_view::npos) {
      const std::size_t start = end + 1;
      end = path.find('\\', start);
      const std::string_view component =
          path.substr(start, end == std::string_view::npos ? end : end - start);
      if (opened.size() > kMaxKeyDepth || !DecodeUtf8(component, name) ||
          !IsStorableKeyName(name.c_str(), name.size())) {
        return false;
      }
      key = &FindOrAddSubKey(*key);
      opened.push_back(key);
      levelEnds.push_back(end == std::string_view::npos ? path.size() : end);
    }
    openedPath.assign(path);
    current = key;
    return true;
  }

  // How many levels of `path`, its root first, are those of the previous key line.
  std::size_t SharedLevels(std::string_view path) const {
    const std::size_t same = CommonPrefixSize(path, openedPath);
    std::size_t levels = 0;
    while (levels < levelEnds.size()) {
      const std::size_t levelEnd = levelEnds[levels];
      if (levelEnd > same || (levelEnd < path.size() && path[levelEnd] != '\\')) break;
      ++levels;
    }
    return levels;
  }

  // The sub-key called `name`; a store written in order always adds at the end.
  KeyNode& FindOrAddSubKey(KeyNode& parent) {
    const KeyNode* last = parent.LastSubKey();
    if (last != nullptr && lstrcmpiW(last->Name().data(), name.c_str()) >= 0) {
      if (KeyNode* found = parent.FindSubKey(name.c_str())) return *found;
    }
    return tree.AddSubKey(parent, name);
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

  // The position of the first '"' or backslash from `from` on, or the line's size.
  static std::size_t QuoteOrEscape(std::string_view line, std::size_t from) {
    return FirstOf(line, from, '"', '\\');
  }

  // A quoted name or text at the start of `line`, which moves past it.
  bool ReadQuoted(std::string_view& line, std::u16string& out) {
    if (line.empty() || line.front() != '"') return false;
    std::size_t i = QuoteOrEscape(line, 1);
    if (i == line.size()) return false;
    if (line[i] == '"') {  // nothing escaped: decoded where it stands
      const std::string_view quoted = line.substr(1, i - 1);
      line.remove_prefix(i + 1);
      return DecodeUtf8(quoted, out);
    }
    // Runs between escapes are copied whole.
    unescaped.assign(line.data() + 1, i - 1);
    while (line[i] == '\\') {
      if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) return false;
      const std::size_t start = i + 1;
      i = QuoteOrEscape(line, i + 2);
      if (i == line.size()) return false;
      unescaped.append(line.data() + start, i - start);
    }
    line.remove_prefix(i + 1);
    return DecodeUtf8(unescaped, out);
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
      if (!ReadQuoted(line, text) || !line.empty()) return false;
      tree.SetValue(*current, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    (text.size() + 1) * 2);
      return true;
    }
    if (line.substr(0, 6) == "dword:") {
      line.remove_prefix(6);
      std::uint32_t number = 0;
      if (line.size() != 8 || !ReadHexNumber(line, number)) return false;
      const BYTE littleEndian[4] = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                                    static_cast<BYTE>(number >> 16),
                                    static_cast<BYTE>(number >> 24)};
      tree.SetValue(*current, name.c_str(), REG_DWORD, littleEndian, 4);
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
    if (!ReadHexBytes(line)) return false;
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

  // Comma-separated two-digit bytes, into `bytes`; a line ending in a backslash
  // goes on in the next.
  bool ReadHexBytes(std::string_view line) {
    bytes.clear();
    list.clear();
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

  StoreTextLines& lines;
  KeyTree& tree;
  KeyNode* current = nullptr;
  // The last key line: its path, and the key and the end in the path of each
  // of its levels, its root first.
  std::string openedPath;
  std::vector<KeyNode*> opened;
  std::vector<std::size_t> levelEnds;
  // Reused from line to line.
  std::u16string name;
  std::u16string text;
  std::string unescaped;
  std::string list;
  std::vector<BYTE> bytes;
};

}  // namespace

bool ReadStoreText(std::string_view text, KeyTree& tree) {
  StoreTextLines lines(text);
  return StoreTextReader(lines, tree).Read();
}

bool ReadStoreText(const StoreTextSource& source, KeyTree& tree) {
  StoreTextLines lines(source);
  return StoreTextReader(lines, tree).Read();
}

}  // namespace platform::stand_in
