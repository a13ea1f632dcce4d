#pragma once
// Critical sections, locks the holding thread can take again; and waiting a while.

#include "platform/platform.h"

namespace platform {

struct CRITICAL_SECTION {
  alignas(16) unsigned char storage[64];
};

BOOL InitializeCriticalSectionEx(CRITICAL_SECTION* section, DWORD spinCount, DWORD flags);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);

// Suspends the calling thread for at least the given time.
void Sleep(DWORD milliseconds);

}  // namespace platform
