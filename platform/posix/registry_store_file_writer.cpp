// Writing the store text: through one fixed buffer, handed on whenever it is
// full, so that a write-back of a large store needs no copy of its text.
#include <cstring>
#include <span>
#include <string_view>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/utf8.h"

namespace platform::stand_in {
namespace {

constexpr std::size_t kLineWidth = 80;
constexpr char kHexDigits[] = "0123456789abcdef";

class TextOutput {
 public:
  explicit TextOutput(const StoreTextSink& sink) : sink(sink) {}

  void Put(char c) {
    if (used == sizeof buffer) Flush();
    buffer[used++] = c;
  }
  void Put(std::string_view text) {
    while (!text.empty()) {
      if (used == sizeof buffer) Flush();
      const std::size_t step = std::min(text.size(), sizeof buffer - used);
      std::memcpy(buffer + used, text.data(), step);
      used += step;
      text.remove_prefix(step);
    }
  }
  void PutHexByte(BYTE byte) {
    Put(kHexDigits[byte >> 4]);
    Put(kHexDigits[byte & 0xF]);
  }
  // Text in UTF-8; with `escapeQuoting`, a backslash goes before each
  // backslash and quote. An unpaired surrogate, which storable text never
  // holds, becomes U+FFFD.
  void PutUtf8(const char16_t* text, std::size_t length, bool escapeQuoting) {
    std::size_t i = 0;
    while (i < length) {
      // Written straight into the buffer while it has room for the longest
      // form of a character.
      char* out = buffer + used;
      char* const limit = buffer + sizeof buffer - 4;
      while (i < length && out < limit) {
        char32_t c = text[i++];
        if (c < 0x80) {
          if (escapeQuoting && (c == u'\\' || c == u'"')) *out++ = '\\';
          *out++ = static_cast<char>(c);
          continue;
        }
        if (posix::IsHighSurrogate(c) && i < length && posix::IsLowSurrogate(text[i])) {
          c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
        } else if (posix::IsHighSurrogate(c) || posix::IsLowSurrogate(c)) {
          c = posix::kReplacement;
        }
        out = posix::PutCodePoint(c, out);
      }
      used = static_cast<std::size_t>(out - buffer);
      if (i < length) Flush();
    }
  }

  // Bytes put so far, for the width of a line.
  std::size_t Position() const { return handedOn + used; }

  // Hands on what is left; 0, or the first error of the sink.
  int Finish() {
    Flush();
    return error;
  }

 private:
  void Flush() {
    if (error == 0 && used != 0) error = sink(buffer, used);
    handedOn += used;
    used = 0;
  }

  const StoreTextSink& sink;
  char buffer[1 << 16];
  std::size_t used = 0;
  std::size_t handedOn = 0;
  int error = 0;
};

void PutQuoted(TextOutput& out, const char16_t* text, std::size_t length) {
  out.Put('"');
  out.PutUtf8(text, length, /*escapeQuoting=*/true);
  out.Put('"');
}

// A REG_SZ the quoted form can carry: whole UTF-16 units, one terminating NUL
// and no other, and no control characters. Its text, without the NUL, is left
// in `text`, a buffer reused for every value of a write-back.
bool IsQuotableString(std::span<const BYTE> data, std::u16string& text) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  const std::size_t units = data.size() / 2 - 1;
  if (data[2 * units] != 0 || data[2 * units + 1] != 0) return false;
  text.resize(units);
  std::memcpy(text.data(), data.data(), 2 * units);
  return IsLineText(text.data(), units);
}

void PutHexBytes(TextOutput& out, std::size_t lineStart, std::span<const BYTE> data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    // "xx," and, where the line must break, the continuation backslash.
    if (out.Position() - lineStart + 3 > kLineWidth - 1) {
      out.Put("\\\n  ");
      lineStart = out.Position() - 2;
    }
    out.PutHexByte(data[i]);
    if (i + 1 < data.size()) out.Put(',');
  }
}

void PutValue(TextOutput& out, const StoredValue& value, std::u16string& text) {
  const std::size_t lineStart = out.Position();
  const std::u16string_view name = value.Name();
  const std::span<const BYTE> data = value.Data();
  if (name.empty()) {
    out.Put('@');
  } else {
    PutQuoted(out, name.data(), name.size());
  }
  out.Put('=');
  if (value.Type() == REG_SZ && IsQuotableString(data, text)) {
    PutQuoted(out, text.data(), text.size());
  } else if (value.Type() == REG_DWORD && data.size() == 4) {
    out.Put("dword:");
    for (int i = 3; i >= 0; --i) out.PutHexByte(data[i]);
  } else {
    if (value.Type() == REG_BINARY) {
      out.Put("hex:");
    } else {
      out.Put("hex(");
      char digits[9];
      int count = 0;
      DWORD type = value.Type();
      do {
        digits[count++] = kHexDigits[type & 0xF];
        type >>= 4;
      } while (type != 0);
      while (count > 0) out.Put(digits[--count]);
      out.Put("):");
    }
    PutHexBytes(out, lineStart, data);
  }
  out.Put('\n');
}

// The key's line and values, then its sub-keys'. `path` is the key's full
// name in UTF-8, extended for each sub-key in turn.
void PutKey(TextOutput& out, std::string& path, const KeyNode& key, std::u16string& text) {
  out.Put('[');
  out.Put(path);
  out.Put("]\n");
  for (const StoredValue& value : key.Values()) PutValue(out, value, text);
  out.Put('\n');
  for (const KeyNode& child : key.SubKeys()) {
    const std::size_t parentLength = path.size();
    path += '\\';
    posix::AppendUtf8(path, child.Name().data(), child.Name().size(), /*strict=*/false);
    PutKey(out, path, child, text);
    path.resize(parentLength);
  }
}

}  // namespace

int WriteStoreText(const KeyTree& tree, const StoreTextSink& sink) {
  TextOutput out(sink);
  out.Put(kStoreFileHeader);
  out.Put("\n\n");
  std::string path;
  std::u16string text;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    const KeyNode& root = tree.Root(i);
    if (root.Values().empty() && root.SubKeys().empty()) continue;
    path = kRootNames[i];
    PutKey(out, path, root, text);
  }
  return out.Finish();
}

std::string WriteStoreText(const KeyTree& tree) {
  std::string text;
  WriteStoreText(tree, [&text](const char* bytes, std::size_t size) {
    text.append(bytes, size);
    return 0;
  });
  return text;
}

}  // namespace platform::stand_in
