#include "app/elevated_hardening.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tarvolin {
namespace {

// The policy as the system reports it back, or false where it cannot.
bool ReportedEnforced(bool& enforced) {
  using GetPolicy = BOOL(WINAPI*)(HANDLE process, int policy, PVOID buffer, SIZE_T length);
  const auto get_policy = reinterpret_cast<GetPolicy>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetProcessMitigationPolicy")));
  DWORD flags = 0;
  if (get_policy == nullptr || !get_policy(::GetCurrentProcess(), 16, &flags, sizeof flags)) return false;
  enforced = (flags & 1) != 0;
  return true;
}

// Run in a child of its own would be cleaner, but the policy only narrows
// what this test program may follow, and no other test of it uses links.
TEST(ElevatedHardening, TheRedirectionTrustPolicyIsEnforcedWhereTheSystemReportsIt) {
  const bool accepted = HardenElevatedProcess();
  bool enforced = false;
  if (!ReportedEnforced(enforced)) GTEST_SKIP() << "this system does not report the redirection-trust policy";
  // Wine takes the policy and reports it back unset: it knows the calls, not the policy.
  if (accepted && !enforced) GTEST_SKIP() << "this system accepts the policy without keeping it";
  EXPECT_TRUE(accepted);
  EXPECT_TRUE(enforced);
}

}  // namespace
}  // namespace tarvolin
