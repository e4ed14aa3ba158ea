// The controls a host program sets on its own window to steer a run without a
// window of ours: pause it, or end it when the host's window goes away.
#pragma once

#include <windows.h>

#include <atomic>

namespace tarvolin {

// Whether the host asked to end the run with its window. Process-wide because
// the pause points of a run are separate calls and the window may disappear
// between two of them, taking its properties with it. The process's one is
// RememberedHostExitRequest() (common/process_state.h).
struct HostExitRequest {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> armed{false};
};

// Returns at once when there is no host window or it does not ask for a pause;
// while it asks ("tarvolin.paused" is 1974) tests again every 100 ms. True
// when the run must end at once: the host had set "tarvolin.exitwhenwndkilled"
// to 1974 and its window no longer exists.
bool WaitWhileHostPaused(HWND host_window);

}  // namespace tarvolin
