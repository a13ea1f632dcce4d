/*
 * Builds a recursive pthread mutex inside the caller's CRITICAL_SECTION, so this code allocates no
 * memory for one. Initialization must succeed before the other calls, each entry needs a leave by
 * the same thread, and deletion comes last, with the section unheld.
 */
#include "platform/sync.h"

#include <pthread.h>

#include <chrono>
#include <new>
#include <thread>

namespace platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));

pthread_mutex_t* MutexOf(CRITICAL_SECTION* section) {
  // Placement new made the mutex in these bytes; launder gives a pointer to that object, not to
  // the array.
  return std::launder(reinterpret_cast<pthread_mutex_t*>(section->storage));
}

}  // namespace

// A recursive mutex gives the critical section's re-entry for its holder.
BOOL InitializeCriticalSectionEx(CRITICAL_SECTION* section, DWORD, DWORD) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  auto* mutex = new (section->storage) pthread_mutex_t;
  const int status = pthread_mutex_init(mutex, &attributes);
  // The mutex keeps nothing of the attributes, so they go on success and failure alike.
  pthread_mutexattr_destroy(&attributes);
  if (status != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_lock(MutexOf(section)); }
void LeaveCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_unlock(MutexOf(section)); }
void DeleteCriticalSection(CRITICAL_SECTION* section) { pthread_mutex_destroy(MutexOf(section)); }

void Sleep(DWORD milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
