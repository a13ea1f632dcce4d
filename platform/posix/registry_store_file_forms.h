#pragma once
// The reader and the writer work on the store's UTF-8 text; these turn a
// file's bytes in any of its forms into that text and back, piece by
// piece, so that a store is written back in the form it was read in.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/posix/registry_store_file.h"

namespace platform::stand_in {

// A StoreTextSource of the UTF-8 text of a file whose bytes come from `bytes`.
// The first bytes tell the form: a UTF-16LE byte-order mark, a UTF-8 one, or
// UTF-8.
class StoreTextDecoder {
 public:
  explicit StoreTextDecoder(const StoreTextSource& bytes) : bytes(bytes) {}

  std::ptrdiff_t operator()(char* buffer, std::size_t capacity);

  // Known once the first piece has been taken.
  StoreFileForm Form() const { return form; }
  // Why the bytes are no text of their form, when that stopped the text; else null.
  const char* Failure() const { return failure; }
  // The line of the text, from 1, where the bytes stopped being text.
  std::size_t FailedLine() const { return failedLine; }

 private:
  // Reads more bytes after those not yet decoded. False at the end or on a failure.
  bool ReadMore();
  std::ptrdiff_t DecodeUtf16(char* buffer, std::size_t capacity);

  const StoreTextSource& bytes;
  StoreFileForm form = StoreFileForm::kUtf8;
  bool started = false;
  bool atEnd = false;
  bool sourceFailed = false;
  const char* failure = nullptr;
  std::size_t lineEnds = 0;  // in the text handed on
  std::size_t failedLine = 0;
  std::vector<char> pending;  // read, not yet handed on
  std::size_t next = 0;       // the first byte of `pending` not yet handed on
};

// A StoreTextSink that takes the UTF-8 text with LF line ends that the writer
// gives and hands the file's bytes in `form` to `sink`.
class StoreTextEncoder {
 public:
  StoreTextEncoder(StoreFileForm form, const StoreTextSink& sink) : form(form), sink(sink) {}

  int operator()(const char* text, std::size_t size);

 private:
  StoreFileForm form;
  const StoreTextSink& sink;
  bool started = false;
  std::string partial;     // the start of a character that the next piece ends
  std::vector<char> file;  // reused for each piece
};

}  // namespace platform::stand_in
