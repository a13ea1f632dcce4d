/*
 * Puts together the report line of an item from its label and its status, which the plan uses
 * separately.
 */
#include "registration/report_line.h"

#include <cstdint>

std::u16string ResultStatus(HRESULT result) {
  if (result == S_OK) return u"successful";
  std::u16string status = u"failed (ERROR 0x";
  const auto bits = static_cast<std::uint32_t>(result);
  // Eight digits from the top four bits down, leading zeros kept: 0x80020009 gives 8 first and 9
  // last.
  for (int shift = 28; shift >= 0; shift -= 4) {
    status += u"0123456789ABCDEF"[(bits >> shift) & 0xF];
  }
  status += u')';
  return status;
}

// Journal entries are written and found by this label, so its form must stay stable.
std::u16string ItemLabel(LPCWSTR scriptName, LPCWSTR detail) {
  std::u16string label = scriptName;
  if (detail != nullptr) {
    label += u" (";
    label += detail;
    label += u')';
  }
  return label;
}

std::u16string ReportLine(RunDirection direction, LPCWSTR scriptName, LPCWSTR detail,
                          HRESULT result) {
  std::u16string line = direction == RunDirection::kRegister ? u"Registered " : u"Unregistered ";
  line += ItemLabel(scriptName, detail);
  line += u' ';
  line += ResultStatus(result);
  line += u'\n';
  return line;
}
