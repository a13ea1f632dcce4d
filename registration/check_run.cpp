#include "registration/check_run.h"

#include <string>

#include "platform/console.h"
#include "platform/registry.h"
#include "registration/check_notes.h"
#include "registration/check_plan.h"
#include "registration/registration_run.h"
#include "registry/overlay/registry_overlay.h"

namespace {

void Write(const std::u16string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

}  // namespace

int RunCheck(RunDirection direction) {
  // The store as it stands: its lock is neither taken nor waited for.
  platform::BeginRegistrySession(platform::RegistrySessionMode::kReadOnly);
  RegistryOverlay& overlay = ProcessRegistryOverlay();
  PlanCounts counts;
  for (const RegistrationItem& item : ItemsInRunOrder(direction)) {
    ScriptFailure failure;
    const HRESULT result = RunItemScript(item, direction, &failure);
    const std::vector<KeyChange> changes = overlay.TakeChanges();
    Write(ItemPlan(item, result, failure, changes) + ItemNotes(item, direction, result, changes));
    if (result != S_OK) {
      ++counts.failed;
    } else if (!changes.empty()) {
      ++counts.wouldChange;
    } else {
      ++counts.upToDate;
    }
  }
  platform::EndRegistrySession();
  Write(SummaryLine(counts));
  if (counts.failed > 0) return 1;
  return counts.wouldChange > 0 ? 2 : 0;
}
