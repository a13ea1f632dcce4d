#pragma once
// Text placed at the very end of a page that is followed by one that cannot be
// read: a read past the text's terminator there ends the test. POSIX only.

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

class GuardedPage {
 public:
  GuardedPage() : pageBytes(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 2 * pageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != MAP_FAILED &&
        mprotect(static_cast<char*>(pages) + pageBytes, pageBytes, PROT_NONE) == 0) {
      start = static_cast<char16_t*>(pages);
    }
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;
  ~GuardedPage() {
    if (start != nullptr) munmap(start, 2 * pageBytes);
  }

  bool Ready() const { return start != nullptr; }

  // The units of the readable page.
  char16_t* Units() const { return start; }
  std::size_t UnitCount() const { return pageBytes / sizeof(char16_t); }

  // The text and its NUL as the page's last units, or `back` units before
  // them; the text must fit.
  char16_t* Place(std::u16string_view text, std::size_t back = 0) const {
    char16_t* const at = start + UnitCount() - text.size() - 1 - back;
    std::copy(text.begin(), text.end(), at);
    at[text.size()] = 0;
    return at;
  }

 private:
  std::size_t pageBytes;
  char16_t* start = nullptr;
};
#endif
