// Heap allocations of one registration item with a script of at most 511
// bytes: the loading and tokenizing (which should take none), the expansion,
// and the whole item against a fresh in-memory store.
//
// Two counts: the tool's own allocations (platform AllocationCount: heap and
// COM task allocator) and every call of the C library's malloc, calloc and
// realloc in the process, which includes the C++ runtime, the containers of
// the store and what the POSIX stand-ins use internally.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/allocation_hook.h"
#include "platform/memory.h"
#include "support/registry_testing.h"
#include "registration/script_file.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZURREG_BENCH_NO_MALLOC_COUNT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZURREG_BENCH_NO_MALLOC_COUNT 1
#endif

namespace {
std::uint64_t mallocCalls = 0;  // the benchmarks run on one thread
}  // namespace

#ifndef ZURREG_BENCH_NO_MALLOC_COUNT
// Counts every allocation of the process by standing in for the C library's
// allocator entry points and forwarding to glibc's own.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) {
  ++mallocCalls;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  ++mallocCalls;
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) {
  ++mallocCalls;
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace {

// A stitch file type script in the shipped one's shape, 252 bytes.
constexpr char kSmallScript[] =
    "HKCR\r\n"
    "{\r\n"
    "\tNoRemove .%FILE_EXTENSION%\r\n"
    "\t{\r\n"
    "\t\tNoRemove ShellEx\r\n"
    "\t\t{\r\n"
    "\t\t\t{E357FCCD-A995-4576-B01F-234630154E96} = s '{6D3E2049-8323-4109-9F92-869E27357C61}'\r\n"
    "\t\t\tval Stitches = d 12000\r\n"
    "\t\t\tval Preview = s 'Embroidery %FILE_EXTENSION% preview'\r\n"
    "\t\t}\r\n"
    "\t}\r\n"
    "}\r\n";
static_assert(sizeof kSmallScript - 1 <= 511, "the small item's script must stay within 511 bytes");

constexpr char16_t kScriptName[] = u"StitchFileType";

struct Counts {
  std::uint64_t tool;
  std::uint64_t malloc;
};

Counts Now() { return {platform::allocation_hook::AllocationCount(), mallocCalls}; }

Counts Since(const Counts& start) {
  const Counts now = Now();
  return {now.tool - start.tool, now.malloc - start.malloc};
}

// A folder holding the small script, made the current directory while it lives.
class CScriptFolder {
 public:
  CScriptFolder() {
    char pattern[] = "/tmp/zurreg-alloc-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) return;
    folder = made;
    const std::filesystem::path script = folder / "StitchFileType.rgs";
    std::FILE* file = std::fopen(script.c_str(), "wb");
    if (file == nullptr) return;
    const bool written =
        std::fwrite(kSmallScript, 1, sizeof kSmallScript - 1, file) == sizeof kSmallScript - 1;
    if (std::fclose(file) != 0 || !written) return;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    ready = true;
  }
  CScriptFolder(const CScriptFolder&) = delete;
  CScriptFolder& operator=(const CScriptFolder&) = delete;
  ~CScriptFolder() {
    std::error_code ignored;
    if (!previous.empty()) std::filesystem::current_path(previous, ignored);
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }

  bool Ready() const { return ready; }
  std::u16string ScriptPath() const {
    const std::u16string path = (folder / "StitchFileType.rgs").u16string();
    return path;
  }

 private:
  std::filesystem::path folder;
  std::filesystem::path previous;
  bool ready = false;
};

void ReportPerItem(benchmark::State& state, const char* name, std::uint64_t total) {
  state.counters[name] =
      benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}

// Loading the file and tokenizing it, measured apart from the expansion in
// between, which allocates the expanded text by design.
void BM_SmallItemLoadAndTokenize(benchmark::State& state) {
  CScriptFolder folder;
  if (!folder.Ready()) {
    state.SkipWithError("cannot write the script to a temporary folder");
    return;
  }
  const std::u16string path = folder.ScriptPath();
  CRegObject registrar;
  registrar.DefineReplacement(u"FILE_EXTENSION", u"pes");
  std::uint64_t loadTool = 0, loadMalloc = 0, tokensTool = 0, tokensMalloc = 0, expandTool = 0;
  for (auto _ : state) {
    CScriptParser parser(&registrar);
    WCHAR token[kTokenBufferUnits];
    Counts inLoad{};
    Counts start{};
    // Made before counting starts: a callable this large takes a heap block.
    const std::function<HRESULT(LPCWSTR)> run = [&](LPCWSTR text) {
      inLoad = Since(start);
      const Counts beforeExpand = Now();
      LPWSTR expanded = nullptr;
      HRESULT result = parser.ExpandScript(text, &expanded);
      expandTool += Since(beforeExpand).tool;
      if (FAILED(result)) return result;
      const Counts beforeTokens = Now();
      parser.SetCursor(expanded);
      while (parser.ReadToken(token) == S_OK) {
      }
      const Counts tokens = Since(beforeTokens);
      tokensTool += tokens.tool;
      tokensMalloc += tokens.malloc;
      result = *parser.Cursor() == 0 ? S_OK : E_FAIL;
      platform::CoTaskMemFree(expanded);
      return result;
    };
    start = Now();
    const HRESULT hr = ReadScriptText(path.c_str(), run);
    if (hr != S_OK) {
      state.SkipWithError("the small script did not load and tokenize");
      return;
    }
    loadTool += inLoad.tool;
    loadMalloc += inLoad.malloc;
  }
  ReportPerItem(state, "load_tool", loadTool);
  ReportPerItem(state, "load_malloc", loadMalloc);
  ReportPerItem(state, "tokens_tool", tokensTool);
  ReportPerItem(state, "tokens_malloc", tokensMalloc);
  ReportPerItem(state, "expand_tool", expandTool);
}

// The whole item as the registration run performs it: registrar, variable,
// path, loading, expansion, tokens, keys and values written to a fresh store.
void BM_SmallItemWhole(benchmark::State& state) {
  CScriptFolder folder;
  if (!folder.Ready()) {
    state.SkipWithError("cannot write the script to a temporary folder");
    return;
  }
  platform::registry_testing::UseInMemoryStore();
  std::uint64_t tool = 0, mallocTotal = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::registry_testing::ResetStore();
    state.ResumeTiming();
    const Counts start = Now();
    HRESULT hr;
    {
      CRegObject registrar;
      registrar.DefineReplacement(u"FILE_EXTENSION", u"pes");
      hr = RunScriptFromCurrentDirectory(&registrar, kScriptName, ScriptMode::kRegister);
    }
    const Counts item = Since(start);
    if (hr != S_OK) {
      state.SkipWithError("the small item failed");
      return;
    }
    tool += item.tool;
    mallocTotal += item.malloc;
  }
  platform::registry_testing::ResetStore();
  ReportPerItem(state, "item_tool", tool);
  ReportPerItem(state, "item_malloc", mallocTotal);
}

BENCHMARK(BM_SmallItemLoadAndTokenize);
BENCHMARK(BM_SmallItemWhole);

}  // namespace
