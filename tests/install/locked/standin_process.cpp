#include "standin_process.h"

#include <atomic>
#include <vector>

#include "common/strings.h"
#include "support/process.h"

namespace tarvolin::testing {
namespace {

constexpr DWORD kReadyTimeoutMs = 30000;
constexpr DWORD kCleanupWaitMs = 10000;

std::wstring UniqueEventName(const wchar_t* role) {
  static std::atomic<int> counter{0};
  // The process id plus a counter shared by all calls gives each event its own name, so two
  // StandIns in one test process never open the same event.
  return FormatWide(L"tarvolin.locked.%ls.%lu.%d", role, ::GetCurrentProcessId(), ++counter);
}

}  // namespace

std::wstring StandInProgram() { return BuildOutputFolder() + L"\\locked_standin.exe"; }

StandIn::StandIn()
    : ready_name_(UniqueEventName(L"ready")),
      release_name_(UniqueEventName(L"release")),
      ready_(::CreateEventW(nullptr, TRUE, FALSE, ready_name_.c_str())),
      release_(::CreateEventW(nullptr, TRUE, FALSE, release_name_.c_str())) {}

StandIn::~StandIn() {
  Release();
  // Gives the released program ten seconds to end; only then does it terminate it with exit code 1
  // and wait up to ten seconds more.
  if (process_ && ::WaitForSingleObject(process_.get(), kCleanupWaitMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process_.get(), 1);
    ::WaitForSingleObject(process_.get(), kCleanupWaitMs);
  }
}

bool StandIn::Start(const std::wstring& program, const std::wstring& arguments) {
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  process_ = StartProcess(command_line);
  if (!process_) return false;
  id_ = ::GetProcessId(process_.get());
  HANDLE waits[] = {ready_.get(), process_.get()};
  // True only when the ready event, at index 0, is signalled first; an exit of the program, a
  // failure or the 30-second timeout gives false, while process_ stays set for the destructor.
  return ::WaitForMultipleObjects(2, waits, FALSE, kReadyTimeoutMs) == WAIT_OBJECT_0;
}

bool StandIn::Running() const { return process_ && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

void StandIn::Release() {
  if (release_) ::SetEvent(release_.get());
}

std::optional<DWORD> StandIn::WaitForExit(DWORD timeout_ms) {
  // Gives nothing both when no process was started and when the wait times out or fails.
  if (!process_ || ::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_.get(), &code);
  return code;
}

}  // namespace tarvolin::testing
