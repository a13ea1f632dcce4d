// Writing the store text: through one fixed buffer, handed on whenever it is
// full, so that a write-back of a large store needs no copy of its text.
#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_store_file_forms.h"
#include "platform/posix/utf8.h"
#include "platform/registry_model/value_notation.h"

namespace platform::stand_in {
namespace {

// A long hex list goes on in the next line before its line would pass this width.
constexpr std::size_t kLineWidth = 80;

class TextOutput {
 public:
  explicit TextOutput(const StoreTextSink& sink) : sink(sink) {}

  void Put(std::string_view text) {
    while (!text.empty()) {
      if (used == sizeof buffer) Flush();
      const std::size_t step = std::min(text.size(), sizeof buffer - used);
      std::memcpy(buffer + used, text.data(), step);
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
    if (error == 0 && used != 0) error = sink(buffer, used);
    used = 0;
  }

  const StoreTextSink& sink;
  char buffer[1 << 16];
  std::size_t used = 0;
  int error = 0;
};

// A value line, `line` being the buffer reused for every value of a write-back.
// A hex list is broken after a comma, with a backslash, where the line would
// pass the width, and goes on two spaces in.
void PutValue(TextOutput& out, const StoredValue& value, std::string& line) {
  line.clear();
  const std::u16string_view name = value.Name();
  if (name.empty()) {
    line += '@';
  } else {
    registry_model::AppendQuotedText(line, name);
  }
  line += '=';
  const std::size_t notation = line.size();
  const std::span<const BYTE> data = value.Data();
  registry_model::AppendValueNotation(line, value.Type(), data.data(), data.size());
  const std::string_view text = line;
  // Quoted text and dword: start with '"' and 'd', hex lists with 'h'.
  if (text[notation] != 'h') {
    out.Put(text);
    out.Put("\n");
    return;
  }
  // "xx," for each byte, the last one without its comma.
  std::size_t at = text.find(':', notation) + 1;
  out.Put(text.substr(0, at));
  std::size_t column = at;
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

// The key's line and values, then its sub-keys'. `path` is the key's full
// name in UTF-8, extended for each sub-key in turn.
void PutKey(TextOutput& out, std::string& path, const KeyNode& key, std::string& line) {
  out.Put("[");
  out.Put(path);
  out.Put("]\n");
  for (const StoredValue& value : key.Values()) PutValue(out, value, line);
  out.Put("\n");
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
