#pragma once
// The store file: the registry editor's "Windows Registry Editor Version 5.00"
// text, in UTF-8 or in the editor's UTF-16 form. Every key is a [FULL\PATH] line followed by its values and a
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

// The forms a store file has: UTF-8 with LF line ends, a new store's, the
// same after a UTF-8 byte-order mark (as some editors save it), or the
// registry editor's own, UTF-16LE with a byte-order mark and CRLF line ends.
enum class StoreFileForm { kUtf8, kUtf8WithByteOrderMark, kUtf16 };

// The most a piece of WriteStoreText's holds, but for one line longer than
// that, a huge value's, which has a piece of its own.
inline constexpr std::size_t kStoreTextPieceSize = std::size_t{1} << 20;

// Hands the tree's text in `form` to `sink` in pieces of about a fixed
// buffer's size. 0, or the sink's error.
int WriteStoreText(const KeyTree& tree, const StoreTextSink& sink,
                   StoreFileForm form = StoreFileForm::kUtf8);
// The whole text at once.
std::string WriteStoreText(const KeyTree& tree, StoreFileForm form = StoreFileForm::kUtf8);

// Gives the store text piece by piece: fills `buffer` with up to `capacity`
// bytes and returns how many, 0 at the end of the text, or -1 when the text
// cannot be read.
using StoreTextSource = std::function<std::ptrdiff_t(char* buffer, std::size_t capacity)>;

// What reading a store text found out: the form its file has and, when the
// text was refused, where and why.
struct StoreTextReading {
  StoreFileForm form = StoreFileForm::kUtf8;
  std::size_t failedLine = 0;  // from 1
  std::string failure;
};

// Reads what WriteStoreText writes, also with CRLF line ends, long hex lines
// continued with a trailing backslash, and in the registry editor's own form
// (UTF-16LE with a byte-order mark), into an empty tree. Of keys or values
// named twice, the last one wins. False for anything else, or for a name or
// depth the store would refuse; `reading`, when given, then says why.
bool ReadStoreText(std::string_view text, KeyTree& tree, StoreTextReading* reading = nullptr);
// The same from a source, read through a buffer that holds a line or more at
// a time, never the whole text; also false when the source fails.
bool ReadStoreText(const StoreTextSource& source, KeyTree& tree,
                   StoreTextReading* reading = nullptr);

using registry_model::IsLineText;
using registry_model::IsPlainLineUnit;

// Whether the store can hold a key or value of this name. Key names must fit
// on a key line, value names on a value line: no control characters, and
// whole UTF-16 characters only.
inline bool IsStorableKeyName(LPCWSTR name, std::size_t length) {
  return length > 0 && length <= kMaxKeyNameUnits && IsLineText(name, length);
}
inline bool IsStorableValueName(LPCWSTR name, std::size_t length) {
  return length <= kMaxValueNameUnits && IsLineText(name, length);
}

}  // namespace platform::stand_in
