#include "status/host_control.h"

#include "common/process_state.h"
#include "status/status_protocol.h"
#include "status/status_rules.h"

namespace tarvolin {
namespace {

namespace sp = status_protocol;

constexpr DWORD kPausePollMs = 100;

bool PropertyIsOn(HWND window, const wchar_t* name) {
  return reinterpret_cast<INT_PTR>(::GetPropW(window, name)) == sp::kPropertyOn;
}

HostObservation Observe(HWND host_window) {
  HostObservation seen;
  seen.window_exists = ::IsWindow(host_window) != FALSE;
  if (seen.window_exists) {
    seen.exit_when_killed = PropertyIsOn(host_window, sp::kExitWhenWindowKilledProperty);
    seen.paused = PropertyIsOn(host_window, sp::kPausedProperty);
    // A window that went while its properties were read reads as "off"
    // throughout, which is not what its host asked: it counts as gone.
    seen.window_exists = ::IsWindow(host_window) != FALSE;
  }
  return seen;
}

}  // namespace

bool WaitWhileHostPaused(HWND host_window) {
  if (!host_window) return false;
  HostExitRequest& request = RememberedHostExitRequest();
  if (request.window.exchange(host_window) != host_window) request.armed = false;
  for (;;) {
    bool armed = request.armed;
    HostStep step = NextHostStep(Observe(host_window), armed);
    request.armed = armed;
    if (step == HostStep::kEndRun) return true;
    if (step == HostStep::kGoOn) return false;
    ::Sleep(kPausePollMs);
  }
}

}  // namespace tarvolin
