// Writing the store text: formatted in place into one buffer, handed on
// whenever it is full, so that a write-back of a large store needs no copy of
// its text.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_store_file_forms.h"
#include "platform/posix/utf8.h"
#include "platform/registry_model/value_notation.h"

namespace platform::stand_in {
namespace {

// A long hex list goes on in the next line before its line would pass this width.
constexpr std::size_t kLineWidth = 80;
// Pieces of kStoreTextPieceSize: a file takes larger writes at less cost
// each, up to about that size (measured on the 1,000,000-key job). Where
// memory is short, smaller ones, so that a write-back still needs little.
constexpr std::size_t kSmallPieceSize = std::size_t{1} << 16;

class TextOutput {
 public:
  explicit TextOutput(const StoreTextSink& sink) : sink(sink) {
    try {
      buffer.resize(kStoreTextPieceSize);
    } catch (const std::bad_alloc&) {
      buffer.resize(kSmallPieceSize);
    }
  }

  // Room for `size` bytes, written at the place returned and handed on once
  // Advance marks them written. One item longer than a piece, a huge string
  // value, grows the buffer to its size.
  char* Room(std::size_t size) {
    if (buffer.size() - used < size) {
      Flush();
      if (buffer.size() < size) buffer.resize(size);
    }
    return buffer.data() + used;
  }
  void Advance(const char* end) { used = static_cast<std::size_t>(end - buffer.data()); }

  void Put(char c) {
    char* at = Room(1);
    *at++ = c;
    Advance(at);
  }
  void Put(std::string_view text) {
    while (!text.empty()) {
      if (used == buffer.size()) Flush();
      const std::size_t step = std::min(text.size(), buffer.size() - used);
      std::memcpy(buffer.data() + used, text.data(), step);
      used += step;
      text.remove_prefix(step);
    }
  }

  // Hands on what is left; 0, or the first error of the sink.
  int Finish() {
    Flush();
    return error;
  }

 private:
  void Flush() {
    if (error == 0 && used != 0) error = sink(buffer.data(), used);
    used = 0;
  }

  const StoreTextSink& sink;
  std::vector<char> buffer;
  std::size_t used = 0;
  int error = 0;
};

// A value written as a hex list, after its name: broken after a comma, with a
// backslash, where the line would pass the width, and going on two spaces in.
// `column` is the name's width, `line` the buffer reused for every hex list of
// a write-back.
void PutHexList(TextOutput& out, std::size_t column, const StoredValue& value, std::string& line) {
  line.clear();
  const std::span<const BYTE> data = value.Data();
  registry_model::AppendValueNotation(line, value.Type(), data.data(), data.size());
  const std::string_view text = line;
  // "xx," for each byte, the last one without its comma.
  std::size_t at = text.find(':') + 1;
  out.Put(text.substr(0, at));
  column += at;
  while (at < text.size()) {
    if (column + 3 > kLineWidth - 1) {
      out.Put("\\\n  ");
      column = 2;
    }
    const std::string_view item = text.substr(at, 3);
    out.Put(item);
    column += item.size();
    at += item.size();
  }
  out.Put("\n");
}

// A value line: its name, then a quoted string or dword formatted in place, or
// a hex list.
void PutValue(TextOutput& out, const StoredValue& value, std::string& line) {
  const std::u16string_view name = value.Name();
  const std::span<const BYTE> data = value.Data();
  char* const start = out.Room(registry_model::QuotedTextRoom(name.size()) + 1 +
                               registry_model::InlineNotationRoom(value.Type(), data.size()) + 1);
  char* at = start;
  if (name.empty()) {
    *at++ = '@';
  } else {
    at = registry_model::PutQuotedText(at, name);
  }
  *at++ = '=';
  if (char* end = registry_model::PutInlineNotation(at, value.Type(), data.data(), data.size())) {
    *end++ = '\n';
    out.Advance(end);
    return;
  }
  out.Advance(at);
  PutHexList(out, static_cast<std::size_t>(at - start), value, line);
}

// The key's line, `path` being its full name in UTF-8.
void PutKeyLine(TextOutput& out, const std::string& path) {
  char* at = out.Room(path.size() + 3);
  *at++ = '[';
  at = std::copy(path.begin(), path.end(), at);
  *at++ = ']';
  *at++ = '\n';
  out.Advance(at);
}

// The key's line and values, then its sub-keys'. `path` is the key's full
// name in UTF-8, extended for each sub-key in turn.
void PutKey(TextOutput& out, std::string& path, const KeyNode& key, std::string& line) {
  PutKeyLine(out, path);
  for (const StoredValue& value : key.Values()) PutValue(out, value, line);
  out.Put('\n');
  for (const KeyNode& child : key.SubKeys()) {
    const std::size_t parentLength = path.size();
    path += '\\';
    posix::AppendUtf8(path, child.Name().data(), child.Name().size(), /*strict=*/false);
    PutKey(out, path, child, line);
    path.resize(parentLength);
  }
}

}  // namespace

int WriteStoreText(const KeyTree& tree, const StoreTextSink& sink, StoreFileForm form) {
  StoreTextEncoder encoder(form, sink);
  const StoreTextSink encoded = [&encoder](const char* text, std::size_t size) {
    return encoder(text, size);
  };
  TextOutput out(form == StoreFileForm::kUtf8 ? sink : encoded);
  out.Put(kStoreFileHeader);
  out.Put("\n\n");
  std::string path;
  std::string line;
  for (std::size_t i = 0; i < kRootCount; ++i) {
    const KeyNode& root = tree.Root(i);
    if (root.Values().empty() && root.SubKeys().empty()) continue;
    path = kRootNames[i];
    PutKey(out, path, root, line);
  }
  return out.Finish();
}

std::string WriteStoreText(const KeyTree& tree, StoreFileForm form) {
  std::string text;
  WriteStoreText(
      tree,
      [&text](const char* bytes, std::size_t size) {
        text.append(bytes, size);
        return 0;
      },
      form);
  return text;
}

}  // namespace platform::stand_in
