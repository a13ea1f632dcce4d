// 8-bit text in the thread's ANSI code page to UTF-16. On POSIX the thread's
// code page is the character set of its locale (LC_CTYPE), converted by iconv.
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/text.h"

namespace platform {
namespace {

constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr WCHAR kReplacement = 0xFFFD;

// The plain C/POSIX locale only knows ASCII; its scripts are read as UTF-8,
// which ASCII is a part of.
const char* ThreadCharacterSet() {
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
      std::strcmp(codeset, "ASCII") == 0 || std::strcmp(codeset, "US-ASCII") == 0) {
    return "UTF-8";
  }
  return codeset;
}

const char* NativeUtf16() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Counts the converted units and stores them while they fit.
class WideOutput {
 public:
  WideOutput(LPWSTR wide, int room) : wide(wide), room(room) {}

  void Put(const WCHAR* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (written < room) wide[written] = units[i];
      ++written;
    }
  }

  // Bytes below 0x80 of an ASCII-compatible character set, one unit each.
  void PutAscii(const char* bytes, std::size_t count) {
    const long long fits = std::max(0LL, std::min(room - written, static_cast<long long>(count)));
    if (fits > 0) std::copy(bytes, bytes + fits, wide + written);  // no room: wide may be null
    written += static_cast<long long>(count);
  }

  // Widens the ASCII bytes at the start of `bytes` and returns how many it
  // took; the caller goes on from there.
  std::size_t PutLeadingAscii(const char* bytes, std::size_t count) {
    // Whole blocks first, each tested and widened by a loop without an early
    // exit, which the compiler makes wide; the rest byte by byte.
    constexpr std::size_t kBlock = 64;
    std::size_t end = 0;
    while (count - end >= kBlock && IsAscii(bytes + end, kBlock)) {
      if (room - written >= static_cast<long long>(kBlock)) {
        // Widened in a local block, which nothing else can point into, by a
        // loop of a fixed count: the compiler makes that loop wide as well.
        WCHAR widened[kBlock];
        for (std::size_t i = 0; i < kBlock; ++i) {
          widened[i] = static_cast<unsigned char>(bytes[end + i]);
        }
        std::memcpy(wide + written, widened, sizeof widened);
        written += kBlock;
      } else {
        PutAscii(bytes + end, kBlock);
      }
      end += kBlock;
    }
    const std::size_t blocks = end;
    while (end < count && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    PutAscii(bytes + blocks, end - blocks);
    return end;
  }

  long long Written() const { return written; }

 private:
  static bool IsAscii(const char* bytes, std::size_t count) {
    unsigned char high = 0;
    for (std::size_t i = 0; i < count; ++i) high |= static_cast<unsigned char>(bytes[i]);
    return high < 0x80;
  }

  LPWSTR wide;
  long long room;
  long long written = 0;
};

class Converter {
 public:
  explicit Converter(const char* from)
      : descriptor(::iconv_open(NativeUtf16(), from)), utf8(std::strcmp(from, "UTF-8") == 0) {}
  ~Converter() {
    if (Ready()) ::iconv_close(descriptor);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ready() const { return descriptor != reinterpret_cast<iconv_t>(-1); }

  // Back to the initial state, for a new text.
  void Reset() { ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr); }

  // In UTF-8 a byte below 0x80 is always a character of its own and never part
  // of a longer sequence, so runs of such bytes are widened here and only the
  // runs between them go through iconv: scripts are mostly ASCII, and iconv
  // made the conversion the largest cost of loading a big script.
  void Convert(const char* bytes, std::size_t count, WideOutput& output) {
    if (!utf8) {
      ConvertRun(bytes, count, output);
    } else {
      std::size_t done = 0;
      while (done < count) {
        done += output.PutLeadingAscii(bytes + done, count - done);
        std::size_t end = done;
        while (end < count && static_cast<unsigned char>(bytes[end]) >= 0x80) ++end;
        ConvertRun(bytes + done, end - done, output);
        done = end;
      }
    }
    Step(nullptr, nullptr, output);  // the end of a stateful encoding
  }

 private:
  // A byte that is invalid in the character set, or an incomplete sequence at
  // the end, becomes U+FFFD and the conversion goes on with the next byte.
  void ConvertRun(const char* bytes, std::size_t count, WideOutput& output) {
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = count;
    while (inLeft > 0) {
      const std::size_t result = Step(&in, &inLeft, output);
      if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
      output.Put(&kReplacement, 1);
      ++in;
      --inLeft;
      ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
  }

  std::size_t Step(char** in, std::size_t* inLeft, WideOutput& output) {
    WCHAR chunk[256];
    char* out = reinterpret_cast<char*>(chunk);
    std::size_t outLeft = sizeof(chunk);
    const std::size_t result = ::iconv(descriptor, in, inLeft, &out, &outLeft);
    const int error = errno;
    output.Put(chunk, (sizeof(chunk) - outLeft) / sizeof(WCHAR));
    errno = error;
    return result;
  }

  iconv_t descriptor;
  bool utf8;
};

// The converter of this thread, opened again only when the character set
// changes: opening one allocates, and loading a small script should not.
// Null with the reason in `error` when it cannot be opened.
Converter* ConverterFor(const char* characterSet, int& error) {
  thread_local std::unique_ptr<Converter> converter;
  thread_local std::string openedFor;
  try {
    if (converter == nullptr || openedFor != characterSet) {
      converter.reset();
      auto opened = std::make_unique<Converter>(characterSet);
      if (!opened->Ready()) {
        error = errno;
        // A conversion the C library always has, refused too: what it lacks
        // is the memory to load its tables, not the character set.
        if (error == EINVAL && !Converter("UTF-8").Ready()) error = ENOMEM;
        return nullptr;
      }
      openedFor = characterSet;
      converter = std::move(opened);
    }
  } catch (const std::bad_alloc&) {
    converter.reset();
    error = ENOMEM;
    return nullptr;
  }
  converter->Reset();
  return converter.get();
}

}  // namespace

// The Win32 contract: a count of -1 reads through the terminating NUL; a room
// of 0 asks for the size needed; a result that does not fit fails with
// ERROR_INSUFFICIENT_BUFFER. Flags are not supported.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount,
                        LPWSTR wide, int wideCount) {
  if (codePage != CP_THREAD_ACP || multiByte == nullptr || multiByteCount == 0 ||
      multiByteCount < -1 || wideCount < 0 || (wide == nullptr && wideCount != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const std::size_t count =
      multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
  int error = 0;
  Converter* converter = ConverterFor(ThreadCharacterSet(), error);
  if (converter == nullptr) {
    SetLastError(error == ENOMEM ? ERROR_OUTOFMEMORY : ERROR_INVALID_PARAMETER);
    return 0;
  }
  WideOutput output(wide, wideCount);
  converter->Convert(multiByte, count, output);
  if (output.Written() > INT32_MAX || (wideCount != 0 && output.Written() > wideCount)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<int>(output.Written());
}

}  // namespace platform
