#include "common/text.h"

#include "platform/text.h"

bool EqualsIgnoringCase(LPCWSTR left, LPCWSTR right) {
  return platform::lstrcmpiW(left, right) == 0;
}

std::size_t TextLength(LPCWSTR text) {
  std::size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}
