// The COM task allocator: usable without COM being initialised, and every block freed once.

#include <cstdlib>
#include <set>

#include "fake_state.h"

namespace win32_fake {
namespace {

std::set<void*> liveBlocks;

}  // namespace

namespace detail {

// Blocks that a program left are its leaks, not the next program's: they go with the report.
void ResetMemory() {
  for (void* block : liveBlocks) std::free(block);
  liveBlocks.clear();
}

void AddMemoryLeaks(std::vector<std::string>& leaks) {
  if (!liveBlocks.empty()) {
    leaks.push_back(std::to_string(liveBlocks.size()) + " COM task memory block(s) never freed");
  }
}

}  // namespace detail
}  // namespace win32_fake

using namespace win32_fake;

LPVOID CoTaskMemAlloc(SIZE_T cb) {
  void* block = std::malloc(cb == 0 ? 1 : cb);
  if (block != nullptr) liveBlocks.insert(block);
  return block;
}

// A null block is an allocation; a zero size frees the block and gives null, which a caller
// would take for a refusal, so that is recorded as a broken contract.
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  if (pv == nullptr) return CoTaskMemAlloc(cb);
  if (liveBlocks.count(pv) == 0) {
    detail::Violation("CoTaskMemRealloc", "a block that CoTaskMemAlloc did not give, or freed");
    return nullptr;
  }
  if (cb == 0) {
    detail::Violation("CoTaskMemRealloc", "a zero size frees the block and returns null");
    liveBlocks.erase(pv);
    std::free(pv);
    return nullptr;
  }
  void* moved = std::realloc(pv, cb);
  if (moved == nullptr) return nullptr;  // the old block stays the caller's
  liveBlocks.erase(pv);
  liveBlocks.insert(moved);
  return moved;
}

void CoTaskMemFree(LPVOID pv) {
  if (pv == nullptr) return;
  if (liveBlocks.erase(pv) == 0) {
    detail::Violation("CoTaskMemFree", "a block that is not allocated (never, or freed already)");
    return;
  }
  std::free(pv);
}
