// The registrar implements platform::IUnknown. On Windows that interface must be the
// system's IUnknown in all but name, so a registrar can be handed to COM as it is.
// (The system's own declaration cannot be used outside platform/: its headers define
// WCHAR as wchar_t at global scope, where the tool's WCHAR is char16_t.)
#include "platform/com.h"

#include <cstddef>

#include "platform/win32/system_api.h"

namespace platform {
namespace {

struct Implementation : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { return 0; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

struct SystemImplementation : ::IUnknown {
  ::HRESULT STDMETHODCALLTYPE QueryInterface(const ::IID&, void**) override { return 0; }
  ::ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ::ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// One pointer to the slot table, the same result and argument types.
static_assert(sizeof(Implementation) == sizeof(SystemImplementation));
static_assert(sizeof(HRESULT) == sizeof(::HRESULT) && sizeof(ULONG) == sizeof(::ULONG));
static_assert(sizeof(GUID) == sizeof(::GUID));
static_assert(offsetof(GUID, Data2) == offsetof(::GUID, Data2));
static_assert(offsetof(GUID, Data3) == offsetof(::GUID, Data3));
static_assert(offsetof(GUID, Data4) == offsetof(::GUID, Data4));

}  // namespace
}  // namespace platform
