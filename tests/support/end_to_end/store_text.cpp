#include "support/end_to_end/store_text.h"

#include <sstream>

StoreSections ParseStoreText(const std::string& text) {
  StoreSections sections;
  std::vector<std::string>* current = nullptr;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &sections[line.substr(1, line.size() - 2)];
    } else if (line.empty()) {
      current = nullptr;
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return sections;
}
