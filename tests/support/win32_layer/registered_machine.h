#pragma once
// The fake machine after zurreg, or zurreg and then zurunreg, ran on it. The tests of
// zurcheck link its overlay in place of the registry functions and so cannot run the other
// programs in their own process: a helper program (registered_machine_main.cpp) runs them on
// a fresh shipped machine and prints the fake registry, which this loads.

namespace win32_layer {

enum class EarlierRuns { kZurreg, kZurregThenZurunreg };

// The shipped machine (SetUpShippedMachine) with the registry that those runs left.
void SetUpShippedMachineAfter(EarlierRuns runs);

}  // namespace win32_layer
