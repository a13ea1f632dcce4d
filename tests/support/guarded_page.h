#pragma once
// A page of text memory followed by one that cannot be read: text placed at
// its end shows whether a scan reads past the text's terminator into the next
// page, which ends the test. POSIX only.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

class GuardedPage {
 public:
  GuardedPage() {
    void* mapped =
        mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    if (mprotect(static_cast<char*>(mapped) + bytes, bytes, PROT_NONE) != 0) {
      munmap(mapped, 2 * bytes);
      return;
    }
    pages = mapped;
  }
  ~GuardedPage() {
    if (pages != nullptr) munmap(pages, 2 * bytes);
  }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  bool Ready() const { return pages != nullptr; }
  // The units of the readable page.
  char16_t* Units() const { return static_cast<char16_t*>(pages); }
  std::size_t UnitCount() const { return bytes / sizeof(char16_t); }

  // `text` and its NUL as the last units of the readable page, or `back`
  // units before them.
  char16_t* Place(std::u16string_view text, std::size_t back = 0) const {
    char16_t* start = Units() + UnitCount() - text.size() - 1 - back;
    std::copy(text.begin(), text.end(), start);
    start[text.size()] = 0;
    return start;
  }

 private:
  const std::size_t bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* pages = nullptr;
};
