// Starting real programs from tests.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "common/unique_handle.h"

namespace tarvolin::testing {

// Folder of the running test program (where the build puts every executable).
std::wstring BuildOutputFolder();

// Starts `command_line` (in `working_folder` when one is given) and keeps its
// process handle; empty when it did not start. Wine now and then refuses to
// start a process with an internal error while another one is ending (a test
// that ends or kills one and starts the next at once): the start is tried
// again a moment later, up to three times, and each refusal is told on stderr.
unique_handle StartProcess(const std::wstring& command_line, const std::wstring& working_folder = L"");

// Runs `command_line` and waits for it; the exit code, or nothing when it could
// not start or did not end within the time-out.
std::optional<DWORD> RunAndWait(const std::wstring& command_line, DWORD timeout_ms,
                                const std::wstring& working_folder = L"");

// Same, but keeps dispatching this thread's messages while waiting, so the
// program may send messages to windows of this thread.
std::optional<DWORD> RunAndWaitPumping(const std::wstring& command_line, DWORD timeout_ms);

}  // namespace tarvolin::testing
