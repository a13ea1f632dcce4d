#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_store_file_forms.h"
#include "platform/posix/utf8.h"
#include "platform/text.h"

namespace platform::stand_in {
namespace {

using posix::DecodeUtf8;

constexpr std::size_t kSourceBufferSize = 1 << 16;

// How many bytes `a` and `b` share from their start: a key line's path is
// mostly its predecessor's.
std::size_t CommonPrefixSize(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + limit, b.begin()).first -
                                  a.begin());
}

// The lines of the store text, each without its line end, from a source
// through a buffer. A line stays valid until the next one is taken; a line
// longer than the buffer grows it.
class StoreTextLines {
 public:
  explicit StoreTextLines(const StoreTextSource& source)
      : source(source), buffer(kSourceBufferSize) {
    next = end = buffer.data();
  }

  // False at the end of the text, or once the source has failed.
  bool Next(std::string_view& line) {
    std::size_t scanned = 0;
    for (;;) {
      if (failed) return false;
      const std::string_view unread(next, static_cast<std::size_t>(end - next));
      const std::size_t lineEnd = unread.find('\n', scanned);
      if (lineEnd != std::string_view::npos) {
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
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
  }

  bool Failed() const { return failed; }
  // The number of the line taken last, from 1.
  std::size_t Number() const { return number; }

 private:
  // Keeps the unfinished line at the start of the buffer and reads more after
  // it. False when nothing more came.
  bool Refill() {
    if (atEnd) return false;
    const std::size_t kept = static_cast<std::size_t>(end - next);
    // Grown while the line fills half of it, so that every read brings at
    // least half a buffer.
    if (kept > buffer.size() / 2) {
      std::vector<char> larger(buffer.size() * 2);
      std::copy(next, end, larger.data());
      buffer.swap(larger);
    } else if (kept != 0) {
      std::memmove(buffer.data(), next, kept);
    }
    next = buffer.data();
    end = next + kept;
    const std::ptrdiff_t got = source(buffer.data() + kept, buffer.size() - kept);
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

  const StoreTextSource& source;
  std::vector<char> buffer;
  const char* next;
  const char* end;
  std::size_t number = 0;
  bool atEnd = false;
  bool failed = false;
};

class StoreTextReader {
 public:
  StoreTextReader(StoreTextLines& lines, KeyTree& tree) : lines(lines), tree(tree) {}

  // False with the reason in Failure(), which is empty when the source failed.
  bool Read() {
    std::string_view line;
    if (!NextLine(line)) return lines.Failed() ? false : Fail("the file is empty");
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    if (line != kStoreFileHeader) {
      return Fail("the first line is not \"Windows Registry Editor Version 5.00\"");
    }
    while (NextLine(line)) {
      if (IsBlank(line) || line.front() == ';') continue;
      if (line.front() == '[') {
        if (!ReadKeyLine(line)) return false;
      } else if (current == nullptr) {
        return Fail("a value before the first key");
      } else if (!ReadValueLine(line)) {
        return false;
      }
    }
    return !lines.Failed();
  }

  const std::string& Failure() const { return failure; }

 private:
  bool NextLine(std::string_view& line) { return lines.Next(line); }

  bool Fail(const char* reason) {
    failure = reason;
    return false;
  }

  static bool IsBlank(std::string_view line) {
    for (const char c : line) {
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  bool ReadKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']') return Fail("a key line that does not end in ']'");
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
      if (key == nullptr) return Fail("a key below no root the registry has");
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
      if (opened.size() > kMaxKeyDepth) return Fail("keys nested deeper than 512 levels");
      if (!DecodeUtf8(component, name)) return Fail("a key name that is not UTF-8");
      if (!IsStorableKeyName(name.c_str(), name.size())) {
        return Fail("a key name that is empty, too long or holds control characters");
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
    // A plain loop: find_first_of looks each byte up in the set it is given.
    while (from < line.size() && line[from] != '"' && line[from] != '\\') ++from;
    return from;
  }

  // A quoted name or text at the start of `line`, which moves past it.
  bool ReadQuoted(std::string_view& line, std::u16string& out) {
    if (line.empty() || line.front() != '"') return Fail("a name or text without its quotes");
    std::size_t i = QuoteOrEscape(line, 1);
    if (i == line.size()) return Fail("a quoted name or text that does not end");
    if (line[i] == '"') {  // nothing escaped: decoded where it stands
      const std::string_view quoted = line.substr(1, i - 1);
      line.remove_prefix(i + 1);
      return DecodeUtf8(quoted, out) || Fail("a name or text that is not UTF-8");
    }
    // Runs between escapes are copied whole.
    unescaped.assign(line.data() + 1, i - 1);
    while (line[i] == '\\') {
      if (i + 1 >= line.size() || (line[i + 1] != '\\' && line[i + 1] != '"')) {
        return Fail("a backslash before neither a backslash nor a quote");
      }
      const std::size_t start = i + 1;
      i = QuoteOrEscape(line, i + 2);
      if (i == line.size()) return Fail("a quoted name or text that does not end");
      unescaped.append(line.data() + start, i - start);
    }
    line.remove_prefix(i + 1);
    return DecodeUtf8(unescaped, out) || Fail("a name or text that is not UTF-8");
  }

  bool ReadValueLine(std::string_view line) {
    const bool isDefault = line.front() == '@';
    if (isDefault) {
      line.remove_prefix(1);
      name.clear();
    } else if (!ReadQuoted(line, name)) {
      return false;
    } else if (name.empty()) {
      return Fail("a value name that is empty (the default value is written @)");
    } else if (!IsStorableValueName(name.c_str(), name.size())) {
      return Fail("a value name that is too long or holds control characters");
    }
    if (line.empty() || line.front() != '=') return Fail("a value name without '=' after it");
    line.remove_prefix(1);
    if (!line.empty() && line.front() == '"') {
      if (!ReadQuoted(line, text)) return false;
      if (!line.empty()) return Fail("more after the closing quote of a text");
      tree.SetValue(*current, name.c_str(), REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    (text.size() + 1) * 2);
      return true;
    }
    if (line.substr(0, 6) == "dword:") {
      line.remove_prefix(6);
      std::uint32_t number = 0;
      if (line.size() != 8 || !ReadHexNumber(line, number)) {
        return Fail("a dword that is not eight hex digits");
      }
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
      std::uint32_t number = 0;
      if (close == std::string_view::npos || close - 4 > 8 ||
          !ReadHexNumber(line.substr(4, close - 4), number)) {
        return Fail("a hex(N) type that is not one to eight hex digits");
      }
      type = number;
      line.remove_prefix(close + 2);
    } else {
      return Fail("a value that is neither a quoted text, a dword nor hex bytes");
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
      if (!NextLine(line)) {
        return lines.Failed() ? false : Fail("a hex line continued at the end of the file");
      }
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
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0) {
        return Fail("a hex byte that is not two hex digits");
      }
      bytes.push_back(static_cast<BYTE>(HexDigit(item[0]) << 4 | HexDigit(item[1])));
      if (comma == std::string_view::npos) return true;
      items.remove_prefix(comma + 1);
    }
  }

  StoreTextLines& lines;
  KeyTree& tree;
  std::string failure;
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

bool ReadStoreText(std::string_view text, KeyTree& tree, StoreTextReading* reading) {
  std::size_t given = 0;
  return ReadStoreText(
      [text, &given](char* buffer, std::size_t capacity) {
        const std::size_t step = std::min(capacity, text.size() - given);
        std::copy_n(text.data() + given, step, buffer);
        given += step;
        return static_cast<std::ptrdiff_t>(step);
      },
      tree, reading);
}

bool ReadStoreText(const StoreTextSource& source, KeyTree& tree, StoreTextReading* reading) {
  StoreTextDecoder decoder(source);
  const StoreTextSource text = [&decoder](char* buffer, std::size_t capacity) {
    return decoder(buffer, capacity);
  };
  StoreTextLines lines(text);
  StoreTextReader reader(lines, tree);
  const bool read = reader.Read();
  if (reading != nullptr) {
    reading->form = decoder.Form();
    reading->failedLine = read                           ? 0
                          : decoder.Failure() != nullptr ? decoder.FailedLine()
                                                         : std::max<std::size_t>(lines.Number(), 1);
    if (read) {
      reading->failure.clear();
    } else if (decoder.Failure() != nullptr) {
      reading->failure = decoder.Failure();
    } else if (!reader.Failure().empty()) {
      reading->failure = reader.Failure();
    } else {
      reading->failure = "the file could not be read";
    }
  }
  return read;
}

}  // namespace platform::stand_in
