// Prints the peak stack that RunScript takes for a script nested LEVELS blocks
// deep, in register mode and in remove mode, on the in-memory store. The run
// takes place on a thread whose stack is painted beforehand; the peak is how
// much of the paint is gone. Built with each build type, it shows the stack a
// level of nesting costs there.
//
//   nesting_stack LEVELS

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/reg_object.h"
#include "engine/script_parser.h"
#include "support/registry_testing.h"

namespace {

constexpr std::size_t kStackBytes = 64 << 20;
constexpr unsigned char kPaint = 0xA5;

struct Run {
  std::u16string script;
  ScriptMode mode;
  HRESULT result;
};

void* RunOnThread(void* argument) {
  Run& run = *static_cast<Run*>(argument);
  CRegObject registrar;
  CScriptParser parser(&registrar);
  run.result = parser.RunScript(run.script.c_str(), run.mode);
  return nullptr;
}

// The peak stack of one run, or 0 when the thread could not be started.
std::size_t PeakStack(Run& run) {
  void* stack = std::aligned_alloc(4096, kStackBytes);
  if (stack == nullptr) return 0;
  std::memset(stack, kPaint, kStackBytes);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, kStackBytes);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, RunOnThread, &run) == 0;
  if (started) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  // The stack grows down from the end of the block.
  const unsigned char* bytes = static_cast<const unsigned char*>(stack);
  std::size_t untouched = 0;
  while (untouched < kStackBytes && bytes[untouched] == kPaint) ++untouched;
  std::free(stack);
  return started ? kStackBytes - untouched : 0;
}

std::u16string NestedScript(int levels) {
  std::u16string script = u"HKCU { ";
  for (int i = 1; i < levels; ++i) script += u"k { ";
  script += u"k ";
  for (int i = 0; i < levels; ++i) script += u"} ";
  return script;
}

}  // namespace

int main(int argc, char** argv) {
  const int levels = argc == 2 ? std::atoi(argv[1]) : 0;
  if (levels < 2) {
    std::fprintf(stderr, "usage: %s LEVELS (at least 2)\n", argv[0]);
    return 2;
  }
  platform::registry_testing::UseInMemoryStore();
  for (ScriptMode mode : {ScriptMode::kRegister, ScriptMode::kRemove}) {
    // One level first: the difference is what the further levels cost.
    Run shallow{NestedScript(1), mode, E_FAIL};
    Run deep{NestedScript(levels), mode, E_FAIL};
    const std::size_t base = PeakStack(shallow);
    const std::size_t peak = PeakStack(deep);
    std::printf(
        "%-8s %d levels: %zu bytes of stack, %zu for each level after the first, "
        "result 0x%08X\n",
        mode == ScriptMode::kRegister ? "register" : "remove", levels, peak,
        (peak - base) / static_cast<std::size_t>(levels - 1), static_cast<unsigned>(deep.result));
  }
  return 0;
}
