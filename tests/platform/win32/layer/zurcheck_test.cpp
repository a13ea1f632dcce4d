// zurcheck, its Windows layer and the overlay included, run on the fake Windows machine: as
// an administrator and as a standard user, it plans what zurreg and zurunreg then do, and
// asks to write nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "registration/check_run.h"
#include "support/plan_changes.h"
#include "support/registration_items.h"
#include "support/win32_layer/fake_machine.h"
#include "support/win32_layer/fresh_overlay.h"
#include "support/win32_layer/plan_entries.h"
#include "support/win32_layer/registered_machine.h"

namespace win32_fake {

void PrintTo(ProcessRights rights, std::ostream* out) {
  *out << (rights == ProcessRights::kAdministrator ? "Administrator" : "StandardUser");
}

}  // namespace win32_fake

namespace {

using win32_fake::ProcessRights;
using win32_layer::EarlierRuns;

using Entries = std::multiset<std::string>;

// The registry's keys and values but zurreg's journal, which zurcheck leaves out (the fake
// machine has HKEY_LOCAL_MACHINE\SOFTWARE, so HKEY_LOCAL_MACHINE\SOFTWARE\ZUR is the journal's).
Entries RegistryAsPlanEntries() {
  Entries entries = PlanEntries(win32_fake::RegistryEntries());
  std::erase_if(entries, [](const std::string& entry) {
    return entry.starts_with("HKEY_LOCAL_MACHINE\\SOFTWARE\\ZUR");
  });
  return entries;
}

Entries After(EarlierRuns runs) {
  win32_layer::SetUpShippedMachineAfter(runs);
  return RegistryAsPlanEntries();
}

Entries Without(const Entries& entries, const Entries& taken) {
  Entries rest;
  std::set_difference(entries.begin(), entries.end(), taken.begin(), taken.end(),
                      std::inserter(rest, rest.end()));
  return rest;
}

class Zurcheck : public win32_layer::ProgramTest,
                 public ::testing::WithParamInterface<ProcessRights> {
 protected:
  void TearDown() override {
    win32_layer::StartFreshOverlay();
    ProgramTest::TearDown();
  }

  // zurcheck's run on the machine as it stands, with the rights of the case: it leaves the
  // registry as it was, never asks to write to it, and keeps no key of its own open.
  int Check(RunDirection direction) {
    win32_fake::SetProcessRights(GetParam());
    const std::string before = win32_fake::RegistryText();
    const int status = RunCheck(direction);
    EXPECT_EQ(win32_fake::RegistryText(), before);
    EXPECT_EQ(win32_fake::RequestsToWrite(), std::vector<std::string>{});
    EXPECT_EQ(ProcessRegistryOverlay().OpenHandleCount(), 0u);
    EXPECT_EQ(win32_fake::AssociationChangeNotifications(), 0);
    return status;
  }
};

TEST_P(Zurcheck, OnAMachineWithNothingRegisteredPlansExactlyWhatZurregWrites) {
  const Entries registered = After(EarlierRuns::kZurreg);
  win32_layer::SetUpShippedMachine();
  const Entries before = RegistryAsPlanEntries();

  EXPECT_EQ(Check(RunDirection::kRegister), 2);

  const std::string plan = win32_fake::OutputText();
  EXPECT_TRUE(plan.ends_with("0 up to date, 31 would change, 0 failed\n")) << plan;
  EXPECT_EQ(PlanChanges(plan, '+'), Without(registered, before));
  EXPECT_EQ(PlanChanges(plan, '~'), Entries{});
  EXPECT_EQ(PlanChanges(plan, '-'), Entries{});
}

TEST_P(Zurcheck, AfterZurregEveryItemIsUpToDate) {
  win32_layer::SetUpShippedMachineAfter(EarlierRuns::kZurreg);

  EXPECT_EQ(Check(RunDirection::kRegister), 0);

  std::string expected;
  for (const char* item : kRegistrationItems) expected += std::string(item) + ": up to date\n";
  expected += "31 up to date, 0 would change, 0 failed\n";
  EXPECT_EQ(win32_fake::OutputText(), expected);
}

TEST_P(Zurcheck, UnregisterAfterZurregPlansExactlyWhatZurunregGivesBack) {
  const Entries unregistered = After(EarlierRuns::kZurregThenZurunreg);
  const Entries registered = After(EarlierRuns::kZurreg);

  EXPECT_EQ(Check(RunDirection::kUnregister), 2);

  const std::string plan = win32_fake::OutputText();
  EXPECT_TRUE(plan.ends_with("0 up to date, 31 would change, 0 failed\n")) << plan;
  EXPECT_EQ(PlanChanges(plan, '-'), Without(registered, unregistered));
  EXPECT_EQ(PlanChanges(plan, '+'), Entries{});
  EXPECT_EQ(PlanChanges(plan, '~'), Entries{});
}

INSTANTIATE_TEST_SUITE_P(Rights, Zurcheck,
                         ::testing::Values(ProcessRights::kAdministrator,
                                           ProcessRights::kStandardUser),
                         [](const ::testing::TestParamInfo<ProcessRights>& info) {
                           return ::testing::PrintToString(info.param);
                         });

}  // namespace
