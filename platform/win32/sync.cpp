/*
 * Builds the platform's critical section on the system's, which lives inside the storage bytes of
 * the caller's struct. InitializeCriticalSectionEx must come first and DeleteCriticalSection last,
 * and the struct must not be moved or copied in between.
 */
#include "platform/sync.h"

#include <new>

#include "platform/win32/system_api.h"

namespace platform {
namespace {

static_assert(sizeof(::CRITICAL_SECTION) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(::CRITICAL_SECTION) <= alignof(CRITICAL_SECTION));

::CRITICAL_SECTION* SystemSection(CRITICAL_SECTION* section) {
  // The storage is declared as plain bytes, so launder is needed to reach the object created in
  // them.
  return std::launder(reinterpret_cast<::CRITICAL_SECTION*>(section->storage));
}

}  // namespace

BOOL InitializeCriticalSectionEx(CRITICAL_SECTION* section, DWORD spinCount, DWORD flags) {
  auto* systemSection = new (section->storage)::CRITICAL_SECTION;
  return ::InitializeCriticalSectionEx(systemSection, spinCount, flags);
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  ::EnterCriticalSection(SystemSection(section));
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  ::LeaveCriticalSection(SystemSection(section));
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  ::DeleteCriticalSection(SystemSection(section));
}

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
