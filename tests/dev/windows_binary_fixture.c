/* A Windows program with the imports that dev/check_windows_binary.sh asks of zurreg.exe, so
   that the resources and flags it is built with decide the check. Built, never run. */
#include <windows.h>
#include <shlobj.h>

#ifdef POSIX_THREADS
#include <pthread.h>
static void *run(void *argument) { return argument; }
#endif

#ifdef WRITABLE_CODE
/* The closing .text switches the assembler back, so that code the compiler emits after this does
   not land in the writable and executable section. */
__asm__(".section .wxcode, \"wx\"\n\tret\n\t.text");
#endif

#define STRING(x) #x
/* The extra level expands x before # quotes it: with BUILD_PATH defined as /tmp/b,
   STRING(BUILD_PATH) gives "BUILD_PATH", this gives "/tmp/b". */
#define EXPANDED_STRING(x) STRING(x)

int main(void) {
  HKEY key = NULL;
  FILETIME written;
  DWORD length = 0;
  RegOpenKeyExW(HKEY_CURRENT_USER, L"", 0, KEY_READ, &key);
  RegCreateKeyExW(key, L"", 0, NULL, 0, KEY_WRITE, NULL, &key, NULL);
  RegEnumKeyExW(key, 0, NULL, &length, NULL, NULL, NULL, &written);
  RegQueryInfoKeyW(key, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  RegSetValueExW(key, L"", 0, REG_SZ, NULL, 0);
  RegDeleteValueW(key, L"");
  RegDeleteKeyW(key, L"");
  RegCloseKey(key);
  FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
#ifdef IMPORT_DELETE_KEY_EX
  RegDeleteKeyExW(key, L"", 0, 0);
#endif
#ifndef NO_SHELL_NOTIFY
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, NULL, NULL);
#endif
#ifdef BUILD_PATH
  /* The pointer itself is volatile, so the read below must stay and keeps the path string in an
     optimized binary. */
  static const char *volatile build_path = EXPANDED_STRING(BUILD_PATH);
  (void)build_path;
#endif
#ifdef POSIX_THREADS
  pthread_t thread;
  if (pthread_create(&thread, NULL, run, NULL) == 0) pthread_join(thread, NULL);
#endif
#ifdef IMPORT_OPEN_PROCESS
  CloseHandle(OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId()));
#endif
  /* Looked up by name at run time, RegDeleteKeyExW is here only a string; the direct call under
     IMPORT_DELETE_KEY_EX makes it an import. */
  return GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW") != NULL;
}
