/*
 * Writes each registry entry as one line, a key as its path alone and a value with its name and
 * data. The multiset makes a comparison independent of order while still counting repeated lines.
 */
#include "support/win32_layer/plan_entries.h"

#include "platform/registry_model/value_notation.h"
#include "support/wide_text.h"

std::multiset<std::string> PlanEntries(const std::vector<win32_fake::RegistryEntry>& entries) {
  std::multiset<std::string> lines;
  for (const win32_fake::RegistryEntry& entry : entries) {
    std::string line = NarrowAscii(entry.keyPath);
    if (entry.isValue) {
      line += "  ";
      // An empty name is the key's default value.
      if (entry.valueName.empty()) {
        line += "@";
      } else {
        platform::registry_model::AppendQuotedText(line, entry.valueName);
      }
      line += " = ";
      platform::registry_model::AppendValueNotation(line, entry.value.type, entry.value.data.data(),
                                                    entry.value.data.size());
    }
    lines.insert(line);
  }
  return lines;
}
