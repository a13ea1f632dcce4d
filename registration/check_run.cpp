#include "registration/check_run.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/registry.h"
#include "registration/check_notes.h"
#include "registration/check_plan.h"
#include "registration/registration_run.h"
#include "registry/journal/journal_format.h"
#include "registry/overlay/registry_overlay.h"

namespace {

void Write(const std::u16string& text) { platform::WriteStandardOutput(text.data(), text.size()); }

// The journal is bookkeeping, not a change of the items: removing its entries,
// the journal and the key it stands in stays out of the plan.
void DropJournalChanges(std::vector<KeyChange>& changes) {
  const std::u16string_view parent = journal::kFullPath.substr(0, journal::kFullPath.rfind(u'\\'));
  std::erase_if(changes, [&](const KeyChange& change) {
    const std::u16string_view path = change.keyPath;
    return path == parent ||
           (path.starts_with(journal::kFullPath) &&
            (path.size() == journal::kFullPath.size() || path[journal::kFullPath.size()] == u'\\'));
  });
}

}  // namespace

int RunCheck(RunDirection direction) {
  // The store as it stands: its lock is neither taken nor waited for.
  platform::BeginRegistrySession(platform::RegistrySessionMode::kReadOnly);
  RegistryOverlay& overlay = ProcessRegistryOverlay();
  // With a journal, zurunreg gives back what it recorded: so does the plan.
  std::optional<JournalRestore> journal;
  if (direction == RunDirection::kUnregister) journal = FindJournal();
  PlanCounts counts;
  for (const RegistrationItem& item : ItemsInRunOrder(direction)) {
    ScriptFailure failure;
    const HRESULT result =
        journal ? GiveBackItem(item, *journal) : RunItemScript(item, direction, &failure);
    std::vector<KeyChange> changes = overlay.TakeChanges();
    DropJournalChanges(changes);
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
