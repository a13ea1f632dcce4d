// RunScript on generated registration scripts of 1,000 to 1,000,000 keys
// against the in-memory store. The per_key counter is the time of one key
// (with its default value, named string, number and sub-key): flat when the
// cost grows linearly with the script.
//
// Every size is measured warm: after one untimed run, with the allocator
// keeping what it got from the system. Otherwise only the largest sizes, run
// once, would pay for first touching their memory, which a fresh process pays
// at every size; bench/compare.sh measures whole processes.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <climits>
#include <string>

#include "bench/script_generator.h"
#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "platform/registry.h"
#include "support/registry_testing.h"

namespace {

// The number of sub-keys of HKLM\SOFTWARE\ZurBench, or -1 when it is missing.
long BenchKeyChildCount() {
  HKEY key = nullptr;
  if (platform::RegOpenKeyExW(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZurBench", 0,
                              platform::KEY_READ, &key) != platform::ERROR_SUCCESS) {
    return -1;
  }
  DWORD subKeys = 0;
  const LONG status =
      platform::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  platform::RegCloseKey(key);
  return status == platform::ERROR_SUCCESS ? static_cast<long>(subKeys) : -1;
}

double PeakResidentMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// While it lives, freed memory stays with the allocator instead of going back
// to the system; then glibc's defaults come back and the memory is returned,
// so that the benchmarks after this one start as they would alone.
class CWarmHeap {
 public:
  CWarmHeap() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
  }
  CWarmHeap(const CWarmHeap&) = delete;
  CWarmHeap& operator=(const CWarmHeap&) = delete;
  ~CWarmHeap() {
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    malloc_trim(0);
  }
};

// Arguments: the number of keys, and 1 for key names in scattered order.
void BM_RunScript(benchmark::State& state) {
  bench::ScriptShape shape;
  shape.keys = static_cast<std::size_t>(state.range(0));
  shape.scattered = state.range(1) != 0;
  const std::u16string text = bench::Widen(bench::GenerateRegistryScript(shape));
  platform::registry_testing::UseInMemoryStore();
  const CWarmHeap warmHeap;
  CRegObject registrar;
  {
    CScriptParser warmUp(&registrar);
    if (warmUp.RunScript(text.c_str(), ScriptMode::kRegister) != S_OK) {
      state.SkipWithError("RunScript failed");
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    platform::registry_testing::ResetStore();
    state.ResumeTiming();
    CScriptParser parser(&registrar);
    if (parser.RunScript(text.c_str(), ScriptMode::kRegister) != S_OK) {
      state.SkipWithError("RunScript failed");
      break;
    }
  }
  if (BenchKeyChildCount() != static_cast<long>(shape.keys)) {
    state.SkipWithError("the store does not hold every key of the script");
  }
  platform::registry_testing::ResetStore();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(shape.keys),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Of the whole process so far: meaningful for the largest run, which comes last.
  state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}

BENCHMARK(BM_RunScript)
    ->ArgNames({"keys", "scattered"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({10000, 1})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
