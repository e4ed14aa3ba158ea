#include "app/elevated_hardening.h"

#include <windows.h>

#include "common/strings.h"
#include "config/log.h"

namespace tarvolin {
namespace {

// Not in every SDK: the policy's number and its one flag word.
constexpr int kRedirectionTrustPolicy = 16;
struct RedirectionTrustPolicy {
  DWORD flags;  // bit 0: enforce, bit 1: audit only
};
constexpr DWORD kEnforceRedirectionTrust = 1;

}  // namespace

bool HardenElevatedProcess() {
  using SetPolicy = BOOL(WINAPI*)(int policy, PVOID buffer, SIZE_T length);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  const auto set_policy = kernel == nullptr ? nullptr
                                            : reinterpret_cast<SetPolicy>(reinterpret_cast<void*>(
                                                  ::GetProcAddress(kernel, "SetProcessMitigationPolicy")));
  if (set_policy == nullptr) return false;
  RedirectionTrustPolicy policy{kEnforceRedirectionTrust};
  if (set_policy(kRedirectionTrustPolicy, &policy, sizeof policy)) return true;
  WriteLog(FormatWide(L"the system did not take the redirection-trust policy, error %lu", ::GetLastError()));
  return false;
}

}  // namespace tarvolin
