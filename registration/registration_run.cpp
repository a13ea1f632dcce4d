#include "registration/registration_run.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/reg_object.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "registration/report_line.h"
#include "registration/script_file.h"
#include "registry/journal/journal_restore.h"
#include "registry/registry_functions.h"

namespace {

constexpr LPCWSTR kDocumentClassVariable = u"DOCUMENT_CLASS";
constexpr LPCWSTR kFileExtensionVariable = u"FILE_EXTENSION";

void Write(const std::u16string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

// Registration writes what the scripts name; unregistration removes it.
ScriptMode ScriptModeOf(RunDirection direction) {
  return direction == RunDirection::kRegister ? ScriptMode::kRegister : ScriptMode::kRemove;
}

}  // namespace

std::vector<RegistrationItem> ItemsInRunOrder(RunDirection direction) {
  const auto sequence = RegistrationSequence();
  std::vector<RegistrationItem> items(sequence.begin(), sequence.end());
  if (direction == RunDirection::kUnregister) std::reverse(items.begin(), items.end());
  return items;
}

// Only the script's result decides the report. A variable that could not be
// defined surfaces when the script refers to it.
HRESULT RunItemScript(const RegistrationItem& item, RunDirection direction,
                      ScriptFailure* failure) {
  CRegObject registrar;
  if (item.fileExtension != nullptr) {
    registrar.DefineReplacement(kFileExtensionVariable, item.fileExtension);
  }
  if (item.documentClass != nullptr) {
    registrar.DefineReplacement(kDocumentClassVariable, item.documentClass);
  }
  return RunScriptFromCurrentDirectory(&registrar, item.scriptName, ScriptModeOf(direction),
                                       failure);
}

void PerformItem(const RegistrationItem& item, RunDirection direction) {
  if (direction == RunDirection::kRegister) {
    registry_functions::BeginJournalItem(ItemLabel(item.scriptName, item.detail).c_str());
  }
  const HRESULT result = RunItemScript(item, direction);
  Write(ReportLine(direction, item.scriptName, item.detail, result));
}

std::optional<JournalRestore> FindJournal() {
  std::optional<JournalRestore> journal(std::in_place);
  if (journal->Load() != platform::ERROR_SUCCESS) journal.reset();
  return journal;
}

HRESULT GiveBackItem(const RegistrationItem& item, JournalRestore& journal) {
  return journal.GiveBack(ItemLabel(item.scriptName, item.detail));
}

int RunRegistration(RunDirection direction) {
  // Before the first item opens its script, so that a run waiting for another
  // run's session holds no script that the other run's next item needs. A
  // store that cannot be reached fails each item, which reports it.
  platform::BeginRegistrySession(platform::RegistrySessionMode::kReadWrite);
  // With a journal, zurunreg gives back what zurreg changed, and needs no scripts.
  std::optional<JournalRestore> journal;
  if (direction == RunDirection::kUnregister) journal = FindJournal();
  for (const RegistrationItem& item : ItemsInRunOrder(direction)) {
    if (journal) {
      Write(ReportLine(direction, item.scriptName, item.detail, GiveBackItem(item, *journal)));
    } else {
      PerformItem(item, direction);
    }
  }

  registry_functions::BeginJournalItem(nullptr);

  // Before the prompt, so that no other run waits for the store while this one waits for a key.
  platform::EndRegistrySession();
  // Once, after the last change, so that the shell shows the new associations at once.
  platform::NotifyAssociationsChanged();
  Write(u"Press Enter to finish...");
  platform::ReadOneInputCharacter();
  return 0;
}
