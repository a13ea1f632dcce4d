// Walks every allocation of one registration item: the item is run again and
// again, its 1st, 2nd, 3rd, ... allocation failing, until a run needs fewer
// allocations than the one that would fail. Every run must end in a failure
// that the failing allocation may give, leave no key handle open and leave the
// store as it was before or as the item leaves it without any failure (the
// first root block written, the second one rolled back), nothing in between.
// Leaks are caught by the sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/hresult.h"
#include "engine/reg_object.h"
#include "platform/allocation_hook.h"
#include "platform/registry.h"
#include "support/registry_testing.h"
#include "registration/script_file.h"
#include "support/registry_dump.h"
#include "support/registry_keys.h"
#include "support/store_test.h"
#include "support/temp_dir.h"
#include "support/wide_text.h"

namespace {

using namespace platform;

// Every value type, short values and values long enough for a heap block,
// nested blocks, and a second root block that fails and is rolled back. Over
// 1024 bytes, so that the file runner's buffers take heap blocks as well.
std::string RepresentativeScript() {
  std::string script = R"(HKCU
{
	NoRemove Software
	{
		ForceRemove ZurregWalk = s 'Every allocation in turn'
		{
			val Text = s '%DOCUMENT_CLASS%'
			val Number = d 305419896
			val Short = b 0aFf
			val Long = b LONG_BINARY
			val ShortList = m 'a\0b'
			val LongList = m 'LONG_LIST'
			Nested
			{
				.%FILE_EXTENSION% = s '%DOCUMENT_CLASS%'
				{
					val 'Content Type' = s 'application/x-%FILE_EXTENSION%'
				}
			}
		}
	}
}
HKCU
{
	ZurregWalkRolledBack = s 'taken back'
	{
		val Kept = s 'for a moment'
		Inner { val Broken = x 'no such type' }
	}
}
)";
  // Longer than the value writer holds inside (256 bytes, 126 units).
  std::string longBinary;
  for (int i = 0; i < 300; ++i) longBinary += {"0123456789abcdef"[i % 16], 'f'};
  std::string longList = "first\\0second";
  for (int i = 0; i < 20; ++i) longList += "\\0element number " + std::to_string(i);
  script.replace(script.find("LONG_BINARY"), 11, longBinary);
  script.replace(script.find("LONG_LIST"), 9, longList);
  return script;
}

// What was there before the item: a key the script names with NoRemove.
void PrepareStore() {
  registry_testing::ResetStore();
  HKEY software = nullptr;
  ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, u"Software", &software), ERROR_SUCCESS);
  const char16_t text[] = u"there before";
  ASSERT_EQ(RegSetValueExW(software, u"Keep", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                           sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(software);
}

struct ItemRun {
  HRESULT result = S_OK;
  std::uint64_t allocations = 0;       // all of the item's
  std::uint64_t setupAllocations = 0;  // those of the registrar and its variables
  std::size_t openHandles = 0;
  std::string store;
};

// One native file type item, as the registration run performs it.
ItemRun RunItem(const std::u16string& path, std::uint64_t failAllocation) {
  ItemRun run;
  PrepareStore();
  if (failAllocation != 0) allocation_hook::FailAllocationNumber(failAllocation);
  const std::uint64_t start = allocation_hook::AllocationCount();
  {
    CRegObject registrar;
    registrar.DefineReplacement(u"FILE_EXTENSION", u"zur");
    registrar.DefineReplacement(u"DOCUMENT_CLASS", u"UX.Document");
    run.setupAllocations = allocation_hook::AllocationCount() - start;
    run.result = RunScriptFile(&registrar, path.c_str(), ScriptMode::kRegister);
  }
  run.allocations = allocation_hook::AllocationCount() - start;
  allocation_hook::StopFailing();
  run.openHandles = registry_testing::OpenHandleCount();
  run.store = RegistryDump(HKEY_CURRENT_USER);
  return run;
}

class OutOfMemoryWalk : public StoreTest {
 protected:
  void TearDown() override {
    allocation_hook::StopFailing();
    StoreTest::TearDown();
  }
};

TEST_F(OutOfMemoryWalk, EveryFailingAllocationGivesAPermittedFailureAndAWholeStore) {
  const TempDir folder;
  const std::u16string path =
      WidePath(folder.WriteFile("NativeFileType.rgs", RepresentativeScript()));

  PrepareStore();
  const std::string before = RegistryDump(HKEY_CURRENT_USER);
  const ItemRun unfailed = RunItem(path, 0);
  ASSERT_EQ(unfailed.result, DISP_E_EXCEPTION) << "the second root block fails on its own";
  ASSERT_EQ(unfailed.openHandles, 0u);
  ASSERT_NE(unfailed.store, before);
  ASSERT_NE(unfailed.store.find("ZurregWalk"), std::string::npos);
  ASSERT_EQ(unfailed.store.find("ZurregWalkRolledBack"), std::string::npos);
  ASSERT_GT(unfailed.allocations, unfailed.setupAllocations);

  int binaryBufferFailures = 0;
  std::uint64_t failing = 1;
  for (;; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing));
    const ItemRun run = RunItem(path, failing);
    EXPECT_EQ(run.openHandles, 0u);
    if (run.allocations < failing) {
      // The failure was never reached: the item ran as without one.
      EXPECT_EQ(run.result, unfailed.result);
      EXPECT_EQ(run.store, unfailed.store);
      break;
    }
    if (failing <= run.setupAllocations) {
      // A variable that could not be stored is missing when the script needs it.
      EXPECT_EQ(run.result, DISP_E_EXCEPTION);
    } else if (run.result == E_FAIL) {
      ++binaryBufferFailures;
    } else {
      EXPECT_EQ(run.result, E_OUTOFMEMORY);
    }
    EXPECT_TRUE(run.store == before || run.store == unfailed.store) << run.store;
  }
  EXPECT_GT(failing, unfailed.allocations);
  // Only the long binary value's buffer, the one that does not fit inside.
  EXPECT_EQ(binaryBufferFailures, 1);
}

}  // namespace
