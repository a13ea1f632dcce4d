// Store file bytes through the store's loader. Whatever it accepts must come
// back unchanged: written out and read again, it gives the same tree, and
// writing that tree gives the same bytes. Read through a source in small
// pieces, as a file is, the bytes are accepted or refused alike and give the
// same tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/posix/registry_store_file.h"
#include "platform/posix/registry_tree.h"

namespace {

using platform::stand_in::KeyNode;
using platform::stand_in::KeyTree;
using platform::stand_in::ReadStoreText;
using platform::stand_in::StoreTextSource;
using platform::stand_in::WriteStoreText;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
  }
}

// Same names in the same case, same values in the same order, all the way down.
bool SameKey(const KeyNode& left, const KeyNode& right) {
  if (left.Name() != right.Name() || left.Values().size() != right.Values().size() ||
      left.SubKeys().size() != right.SubKeys().size()) {
    return false;
  }
  for (std::size_t i = 0; i < left.Values().size(); ++i) {
    const auto& a = left.Values()[i];
    const auto& b = right.Values()[i];
    if (a != b) return false;
  }
  auto l = left.SubKeys().begin();
  auto r = right.SubKeys().begin();
  for (; l != left.SubKeys().end(); ++l, ++r) {
    if (!SameKey(*l, *r)) return false;
  }
  return true;
}

bool SameTree(const KeyTree& left, const KeyTree& right) {
  for (std::size_t root = 0; root < platform::stand_in::kRootCount; ++root) {
    if (!SameKey(left.Root(root), right.Root(root))) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  KeyTree loaded;
  const bool accepted = ReadStoreText(input, loaded);

  // Pieces of a size the input itself picks, from 1 to 16 bytes.
  const std::size_t piece = 1 + (size == 0 ? 0 : data[size / 2] % 16);
  std::size_t given = 0;
  const StoreTextSource source = [&](char* buffer, std::size_t capacity) {
    const std::size_t step = std::min({piece, capacity, size - given});
    if (step != 0) std::memcpy(buffer, data + given, step);
    given += step;
    return static_cast<std::ptrdiff_t>(step);
  };
  KeyTree pieced;
  Require(ReadStoreText(source, pieced) == accepted, "read in pieces, it is judged otherwise");
  if (!accepted) return 0;
  Require(SameTree(loaded, pieced), "read in pieces, it gives another tree");

  const std::string written = WriteStoreText(loaded);
  KeyTree reloaded;
  Require(ReadStoreText(written, reloaded), "the written file does not load");
  Require(SameTree(loaded, reloaded), "the tree read back differs");
  Require(WriteStoreText(reloaded) == written, "the bytes written again differ");
  return 0;
}
