// Time: Sleep moves the fake's clock on at once, so that a test of a wait waits for nothing.

#include "fake_state.h"

namespace win32_fake {
namespace {

std::uint64_t now = 0;

}  // namespace

namespace detail {

void ResetClock() { now = 0; }

std::uint64_t Now() { return now; }

}  // namespace detail

std::uint64_t MillisecondsSlept() { return now; }

}  // namespace win32_fake

void Sleep(DWORD dwMilliseconds) { win32_fake::now += dwMilliseconds; }
