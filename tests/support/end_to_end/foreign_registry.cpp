/*
 * Fills a store with another program's entries by writing a script into a temporary folder and
 * running that program there. WriteForeignRegistry does so with the fixed script below,
 * WriteThroughScript with whatever script the test supplies.
 */
#include "support/end_to_end/foreign_registry.h"

#include "support/end_to_end/run_tool.h"

namespace {

constexpr const char* kForeignScript = R"(
HKCR
{
  .pes = s 'OtherApp.Pattern'
  {
    val 'Content Type' = s 'application/x-other'
    OpenWithProgids { val OtherApp.Pattern = s '' }
    ShellEx { {8895B1C6-B41F-4C1C-A562-0D564250836F} = s '{0F0F0F0F-0000-4000-8000-000000000001}' }
  }
  .dst { val PerceivedType = s 'image' ShellEx { val OtherValue = s 'kept' } }
  .zur
  {
    val OtherValue = d 7
    OpenWithProgids { val OtherApp.Design = s '' }
  }
  KD.Document.190
  {
    val EditFlags = d 65536
    shell { open { command = s 'kd.exe %%1' } }
    ShellEx { {8895B1C6-B41F-4C1C-A562-0D564250836F} = s '{0F0F0F0F-0000-4000-8000-000000000001}' }
  }
  CLSID
  {
    {0F0F0F0F-0000-4000-8000-000000000001} = s 'Other previewer' { InprocServer32 = s 'other.dll' }
  }
}
HKLM
{
  SOFTWARE { Microsoft { Windows { CurrentVersion
  {
    'Shell Extensions' { Approved { val {0F0F0F0F-0000-4000-8000-000000000001} = s 'Other previewer' } }
    PropertySystem { PropertyHandlers { .pdf = s '{0F0F0F0F-0000-4000-8000-000000000002}' } }
  } } } }
}
)";

}  // namespace

bool WriteForeignRegistry(const std::filesystem::path& storePath) {
  return WriteThroughScript(storePath, kForeignScript);
}

bool WriteThroughScript(const std::filesystem::path& storePath, std::string_view script) {
  // Lives until the function returns, so the script is still there while the program runs.
  const TempDir folder;
  // The program finds its scripts by file name in its current directory, so the name is fixed
  // whatever the script holds.
  folder.WriteFile("ZURShellExt_Core.rgs", script);
  // Success is judged by the first line of output and not by the exit status, because the folder
  // has no scripts for the other items.
  return RunTool(Program::kOtherProgram, folder.Path(), storePath)
      .output.starts_with("Registered ZURShellExt_Core successful\n");
}
