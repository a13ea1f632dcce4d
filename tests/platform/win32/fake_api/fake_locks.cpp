// Critical sections: initialised before use, entered and left in balance on one thread,
// deleted once and not while held.

#include <map>

#include "fake_state.h"

namespace win32_fake {
namespace {

using detail::Violation;

// Depth counts the entries not yet left, since a thread may enter a section it already holds.
struct Section {
  int depth = 0;
};

// Keyed by address, so a section is known only at the place where it was initialised.
std::map<const CRITICAL_SECTION*, Section> sections;

// Null after recording the violation; the callers then change nothing.
Section* Find(std::string_view call, LPCRITICAL_SECTION section) {
  const auto found = sections.find(section);
  if (found != sections.end()) return &found->second;
  Violation(call, "a critical section that is not initialised (or deleted already)");
  return nullptr;
}

}  // namespace

namespace detail {

void ResetLocks() { sections.clear(); }

// Any section still in the map was not deleted, so this has to run before ResetLocks empties it.
void AddLockLeaks(std::vector<std::string>& leaks) {
  for (const auto& [section, state] : sections) {
    leaks.push_back(state.depth > 0 ? "a critical section still held and never deleted"
                                    : "a critical section never deleted");
  }
}

}  // namespace detail
}  // namespace win32_fake

using namespace win32_fake;

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION lpCriticalSection, DWORD /*dwSpinCount*/,
                                 DWORD Flags) {
  constexpr std::string_view call = "InitializeCriticalSectionEx";
  if (lpCriticalSection == nullptr) {
    Violation(call, "no critical section");
    detail::SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((Flags & ~CRITICAL_SECTION_NO_DEBUG_INFO) != 0) Violation(call, "unknown flags");
  // Recorded only: the line after it starts the section afresh with depth 0.
  if (sections.count(lpCriticalSection) != 0) Violation(call, "initialised twice without Delete");
  sections[lpCriticalSection] = {};
  *lpCriticalSection = {};
  return TRUE;
}

// Does not block; it only counts, so two entries need two leaves.
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (Section* section = Find("EnterCriticalSection", lpCriticalSection)) ++section->depth;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  Section* section = Find("LeaveCriticalSection", lpCriticalSection);
  if (section == nullptr) return;
  // Stops before the count would go below zero, so a later, balanced pair is still judged rightly.
  if (section->depth == 0) {
    Violation("LeaveCriticalSection", "left more often than entered");
    return;
  }
  --section->depth;
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  const Section* section = Find("DeleteCriticalSection", lpCriticalSection);
  if (section == nullptr) return;
  // Deleting a held section is recorded, yet the entry still goes, so the same mistake is not
  // reported again as a leak.
  if (section->depth > 0) Violation("DeleteCriticalSection", "deleted while held");
  sections.erase(lpCriticalSection);
}
