#include "registration/registration_run.h"

#include <string>

#include "engine/reg_object.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "registration/report_line.h"
#include "registration/script_file.h"

namespace {

constexpr LPCWSTR kDocumentClassVariable = u"DOCUMENT_CLASS";
constexpr LPCWSTR kFileExtensionVariable = u"FILE_EXTENSION";

void Write(const std::u16string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

// Registration writes what the scripts name; unregistration removes it.
ScriptMode ScriptModeOf(RunDirection direction) {
  return direction == RunDirection::kRegister ? ScriptMode::kRegister : ScriptMode::kRemove;
}

}  // namespace

// Only the script's result decides the report. A variable that could not be
// defined surfaces when the script refers to it.
void PerformItem(const RegistrationItem& item, RunDirection direction) {
  CRegObject registrar;
  if (item.fileExtension != nullptr) {
    registrar.DefineReplacement(kFileExtensionVariable, item.fileExtension);
  }
  if (item.documentClass != nullptr) {
    registrar.DefineReplacement(kDocumentClassVariable, item.documentClass);
  }
  const HRESULT result =
      RunScriptFromCurrentDirectory(&registrar, item.scriptName, ScriptModeOf(direction));
  Write(ReportLine(direction, item.scriptName, item.detail, result));
}

int RunRegistration(RunDirection direction) {
  const auto sequence = RegistrationSequence();
  // Before the first item opens its script, so that a run waiting for another
  // run's session holds no script that the other run's next item needs. A
  // store that cannot be reached fails each item, which reports it.
  platform::BeginRegistrySession(platform::RegistrySessionMode::kReadWrite);
  if (direction == RunDirection::kRegister) {
    for (const RegistrationItem& item : sequence) PerformItem(item, direction);
  } else {
    for (auto item = sequence.rbegin(); item != sequence.rend(); ++item) {
      PerformItem(*item, direction);
    }
  }

  // Before the prompt, so that no other run waits for the store while this one waits for a key.
  platform::EndRegistrySession();
  Write(u"Press Enter to finish...");
  platform::ReadOneInputCharacter();
  return 0;
}
