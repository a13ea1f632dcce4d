#include "platform/posix/registry_store_file_forms.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/unicode.h"

namespace platform::stand_in {
namespace {

constexpr char kUtf16ByteOrderMark[] = {'\xFF', '\xFE'};
constexpr char kUtf8ByteOrderMark[] = {'\xEF', '\xBB', '\xBF'};
constexpr std::size_t kReadSize = 1 << 16;

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

char* PutUtf16Unit(char32_t unit, char* out) {
  *out++ = static_cast<char>(unit & 0xFF);
  *out++ = static_cast<char>(unit >> 8);
  return out;
}

}  // namespace

bool StoreTextDecoder::ReadMore() {
  if (atEnd || sourceFailed) return false;
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(next));
  next = 0;
  const std::size_t kept = pending.size();
  pending.resize(kept + kReadSize);
  const std::ptrdiff_t got = bytes(pending.data() + kept, kReadSize);
  pending.resize(kept + (got > 0 ? static_cast<std::size_t>(got) : 0));
  if (got < 0) sourceFailed = true;
  if (got == 0) atEnd = true;
  return got > 0;
}

std::ptrdiff_t StoreTextDecoder::operator()(char* buffer, std::size_t capacity) {
  if (!started) {
    started = true;
    while (pending.size() < sizeof kUtf8ByteOrderMark && ReadMore()) {
    }
    if (sourceFailed) return -1;
    if (pending.size() >= 2 && std::memcmp(pending.data(), kUtf16ByteOrderMark, 2) == 0) {
      form = StoreFileForm::kUtf16;
      next = 2;
    } else if (pending.size() >= 3 && std::memcmp(pending.data(), kUtf8ByteOrderMark, 3) == 0) {
      form = StoreFileForm::kUtf8WithByteOrderMark;
      next = 3;
    }
  }
  if (form == StoreFileForm::kUtf16) return DecodeUtf16(buffer, capacity);
  if (next == pending.size()) return bytes(buffer, capacity);
  const std::size_t step = std::min(capacity, pending.size() - next);
  std::memcpy(buffer, pending.data() + next, step);
  next += step;
  return static_cast<std::ptrdiff_t>(step);
}

std::ptrdiff_t StoreTextDecoder::DecodeUtf16(char* buffer, std::size_t capacity) {
  char* out = buffer;
  char* const end = buffer + capacity;
  for (;;) {
    // Whole characters while the buffer has room for the longest one.
    while (end - out >= 4 && pending.size() - next >= 2) {
      const auto unitAt = [this](std::size_t at) {
        return static_cast<char32_t>(static_cast<unsigned char>(pending[at]) |
                                     static_cast<unsigned char>(pending[at + 1]) << 8);
      };
      char32_t c = unitAt(next);
      std::size_t units = 1;
      if (IsHighSurrogate(c)) {
        if (pending.size() - next < 4) break;  // its pair is in the next read
        const char32_t low = unitAt(next + 2);
        if (!IsLowSurrogate(low)) {
          failure = "a UTF-16 surrogate without its pair";
          failedLine = lineEnds + static_cast<std::size_t>(std::count(buffer, out, '\n')) + 1;
          return -1;
        }
        c = CodePointOf(c, low);
        units = 2;
      } else if (IsLowSurrogate(c)) {
        failure = "a UTF-16 surrogate without its pair";
        failedLine = lineEnds + static_cast<std::size_t>(std::count(buffer, out, '\n')) + 1;
        return -1;
      }
      out = PutCodePoint(c, out);
      next += 2 * units;
    }
    if (out != buffer) {
      lineEnds += static_cast<std::size_t>(std::count(buffer, out, '\n'));
      return out - buffer;
    }
    if (!ReadMore()) {
      if (sourceFailed) return -1;
      // What is left: half a unit, or a high surrogate that the text ends with.
      if (next != pending.size()) {
        failure = (pending.size() - next) % 2 != 0
                      ? "the UTF-16 text ends in the middle of a character"
                      : "a UTF-16 surrogate without its pair";
        failedLine = lineEnds + 1;
        return -1;
      }
      return 0;
    }
  }
}

int StoreTextEncoder::operator()(const char* text, std::size_t size) {
  if (form != StoreFileForm::kUtf16) {
    if (!started && form == StoreFileForm::kUtf8WithByteOrderMark) {
      started = true;
      if (const int error = sink(kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark); error != 0) {
        return error;
      }
    }
    return sink(text, size);
  }
  file.clear();
  if (!started) {
    started = true;
    file.insert(file.end(), std::begin(kUtf16ByteOrderMark), std::end(kUtf16ByteOrderMark));
  }
  partial.append(text, size);
  std::size_t i = 0;
  char units[4];
  while (i < partial.size()) {
    const auto lead = static_cast<unsigned char>(partial[i]);
    const std::size_t length = Utf8SequenceLength(lead);
    if (partial.size() - i < length) break;  // the rest comes with the next piece
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      c = c << 6 | (static_cast<unsigned char>(partial[i + k]) & 0x3F);
    }
    i += length;
    char* out = units;
    if (c == '\n') out = PutUtf16Unit('\r', out);
    if (c >= 0x10000) {
      out = PutUtf16Unit(0xD800 + ((c - 0x10000) >> 10), out);
      out = PutUtf16Unit(0xDC00 + ((c - 0x10000) & 0x3FF), out);
    } else {
      out = PutUtf16Unit(c, out);
    }
    file.insert(file.end(), units, out);
  }
  partial.erase(0, i);
  return file.empty() ? 0 : sink(file.data(), file.size());
}

}  // namespace platform::stand_in
