// What a download pass keeps while it runs (pipeline/scheduler.h). One pass at
// a time per process: the process's one is SchedulerValues()
// (common/process_state.h).
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvolin {

// Everything here is this process's own, so it is guarded in-process; nothing
// is held across a SendMessageW, so a hung window holds up only the thread
// that sends to it.
struct SchedulerState {
  std::atomic<HWND> window{nullptr};
  // The running pass's deadline on the GetTickCount64 clock; 0 between passes.
  std::atomic<std::int64_t> deadline_ms{0};
  std::atomic<int> done{0};
  std::atomic<int> running{0};
  std::mutex failed_guard;
  // The records that failed; the next pass retries them.
  std::vector<int> failed;
  // Woken whenever a file thread ends, so the pass waits without spinning.
  std::mutex ended_guard;
  std::condition_variable file_ended;
};

}  // namespace tarvolin
