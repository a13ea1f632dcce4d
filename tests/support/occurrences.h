#pragma once
// How often a text stands in another, for tests that count report lines or notes.

#include <cstddef>
#include <string_view>

inline std::size_t Occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string_view::npos; ++at) ++count;
  return count;
}
