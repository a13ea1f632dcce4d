/*
 * Builds the plan's text and prints none of it: RunCheck writes what it gets back. ItemPlan sets
 * the heading first, then the place where a failed script stopped, then a PlanLine for each change
 * in the order given. The small helpers turn the parts of a change into text, and nothing is kept
 * between calls.
 */
#include "registration/check_plan.h"

#include "platform/registry_model/value_notation.h"
#include "registration/report_line.h"

namespace {

std::u16string Notation(platform::DWORD type, const std::vector<platform::BYTE>& data) {
  return platform::registry_model::ValueNotation(type, data.data(), data.size());
}

std::u16string ValueNameNotation(const std::u16string& name) {
  // The default value has an empty name; the bare @ keeps it apart from named values, which come
  // out quoted.
  if (name.empty()) return u"@";
  std::u16string quoted;
  platform::registry_model::AppendQuotedText(quoted, name);
  return quoted;
}

// The engine's messages are ASCII text (engine/script_failure.h).
std::u16string AsciiText(const std::string& text) {
  // Widens byte by byte without decoding, which is right for ASCII alone.
  return std::u16string(text.begin(), text.end());
}

std::u16string Number(std::size_t number) {
  std::u16string digits;
  // The body runs before the test, so 0 gives "0" and not an empty text. Digits come lowest first
  // and go in at the front: 31 gives "1", then "31".
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

constexpr char16_t Mark(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::kCreated:
      return u'+';
    case ChangeKind::kChanged:
      return u'~';
    case ChangeKind::kRemoved:
      return u'-';
  }
  // Reached only by a value that is none of the enumerators.
  return u'?';
}

}  // namespace

std::u16string PlanLine(const KeyChange& change) {
  std::u16string line = u"  ";
  line += Mark(change.kind);
  line += u' ';
  line += change.keyPath;
  if (change.isValue) {
    line += u"  ";
    line += ValueNameNotation(change.valueName);
    line += u" = ";
    line += Notation(change.type, change.data);
    if (change.kind == ChangeKind::kChanged) {
      line += u" (was ";
      line += Notation(change.previousType, change.previousData);
      line += u')';
    }
  }
  line += u'\n';
  return line;
}

std::u16string ItemPlan(const RegistrationItem& item, HRESULT result, const ScriptFailure& failure,
                        std::span<const KeyChange> changes) {
  std::u16string plan = ItemLabel(item.scriptName, item.detail);
  plan += u": ";
  // Tested before the changes, so a failed item that left changes behind is still headed as
  // failed. Any code but S_OK counts, S_FALSE too.
  if (result != S_OK) {
    plan += ResultStatus(result);
  } else if (changes.empty()) {
    plan += u"up to date";
  } else {
    plan += Number(changes.size());
    plan += changes.size() == 1 ? u" change" : u" changes";
  }
  plan += u'\n';
  if (result != S_OK && failure.line != 0) {
    plan += u"  ";
    plan += item.scriptName;
    plan += u".rgs:";
    plan += Number(failure.line);
    plan += u':';
    plan += Number(failure.column);
    plan += u": ";
    plan += AsciiText(failure.expected);
    plan += u'\n';
  }
  for (const KeyChange& change : changes) plan += PlanLine(change);
  return plan;
}

std::u16string SummaryLine(const PlanCounts& counts) {
  return Number(static_cast<std::size_t>(counts.upToDate)) + u" up to date, " +
         Number(static_cast<std::size_t>(counts.wouldChange)) + u" would change, " +
         Number(static_cast<std::size_t>(counts.failed)) + u" failed\n";
}
