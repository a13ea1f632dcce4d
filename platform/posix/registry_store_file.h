#pragma once
// The store file: the registry editor's "Windows Registry Editor Version 5.00"
// text, in UTF-8. Every key is a [FULL\PATH] line followed by its values and a
// blank line, a key before its sub-keys, in store order, so that the same tree
// always gives the same bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/posix/registry_tree.h"
#include "platform/registry_model/value_notation.h"

namespace platform::stand_in {

inline constexpr std::string_view kStoreFileHeader = "Windows Registry Editor Version 5.00";

// The full names of the predefined roots, in handle order.
extern const char* const kRootNames[kRootCount];

// Takes the store text piece by piece: 0, or an errno value that stops the writing.
using StoreTextSink = std::function<int(const char* bytes, std::size_t size)>;

// Hands the tree's text to `sink` in pieces of a fixed buffer's size. 0, or
// the sink's error.
int WriteStoreText(const KeyTree& tree, const StoreTextSink& sink);
// The whole text at once.
std::string WriteStoreText(const KeyTree& tree);

// Gives the store text piece by piece: fills `buffer` with up to `capacity`
// bytes and returns how many, 0 at the end of the text, or -1 when the text
// cannot be read.
using StoreTextSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// Reads what WriteStoreText writes, also with CRLF line ends and long hex
// lines continued with a trailing backslash, into an empty tree. False for
// anything else, or for a name or depth the store would refuse.
bool ReadStoreText(std::string_view text, KeyTree& tree);
// The same from a source, read through a buffer that holds a line or more at
// a time, never the whole text; also false when the source fails.
bool ReadStoreText(const StoreTextSource& source, KeyTree& tree);

using registry_model::IsLineText;
using registry_model::IsPlainLineUnit;

// Whether the store can hold a key or value of this name. Key names must fit
// on a key line, value names on a value line: no control characters, and
// whole UTF-16 characters only.
bool IsStorableKeyName(LPCWSTR name, std::size_t length);
bool IsStorableValueName(LPCWSTR name, std::size_t length);

}  // namespace platform::stand_in
