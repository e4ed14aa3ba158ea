#include "status/status_windows.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/process_state.h"
#include "common/window_texts.h"
#include "config/log.h"
#include "config/settings.h"
#include "status/status_protocol.h"
#include "status/status_rules.h"
#include "status/status_window_registry.h"

namespace tarvolin {
namespace {

namespace sp = status_protocol;

bool PropertyIsOn(HWND window, const wchar_t* name) {
  return reinterpret_cast<INT_PTR>(::GetPropW(window, name)) == sp::kPropertyOn;
}

bool WantsMessages(HWND window) { return PropertyIsOn(window, sp::kNeedMessagesProperty); }

void SetNumberProperty(HWND window, const wchar_t* name, INT_PTR value) {
  ::SetPropW(window, name, reinterpret_cast<HANDLE>(value));
}

// Writing and allocating are all the buffer needs; nothing else is asked of
// the other process.
constexpr DWORD kBufferProcessAccess = PROCESS_VM_OPERATION | PROCESS_VM_WRITE;

// The account and integrity of a process's token.
struct TokenLevel {
  std::vector<BYTE> user;  // the TOKEN_USER block
  bool elevated = true;
  DWORD integrity = SECURITY_MANDATORY_SYSTEM_RID;
};

std::optional<TokenLevel> LevelOf(HANDLE process) {
  unique_handle token;
  if (!::OpenProcessToken(process, TOKEN_QUERY, token.put())) return std::nullopt;
  TokenLevel level;
  DWORD size = 0;
  TOKEN_ELEVATION elevation{};
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return std::nullopt;
  level.elevated = elevation.TokenIsElevated != 0;
  ::GetTokenInformation(token.get(), TokenIntegrityLevel, nullptr, 0, &size);
  std::vector<BYTE> label(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenIntegrityLevel, label.data(), size, &size))
    return std::nullopt;
  PSID integrity = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(label.data())->Label.Sid;
  level.integrity = *::GetSidSubAuthority(integrity, *::GetSidSubAuthorityCount(integrity) - 1);
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  level.user.resize(size);
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, level.user.data(), size, &size)) return std::nullopt;
  return level;
}

// True when the reader's own rights reach the process of `process_id`: it
// runs as this account, not elevated, at medium integrity or below. The
// administrator run writes texts into no other process: its rights would
// reach any, and the command line that names the window is anybody's.
bool AtTheReadersLevel(DWORD process_id) {
  unique_handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return false;
  const std::optional<TokenLevel> theirs = LevelOf(process.get());
  const std::optional<TokenLevel> ours = LevelOf(::GetCurrentProcess());
  if (!theirs || !ours) return false;
  return !theirs->elevated && theirs->integrity <= SECURITY_MANDATORY_MEDIUM_RID &&
         ::EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs->user.data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours->user.data())->User.Sid);
}

std::shared_ptr<StatusWindow> MakeStatusWindow(HWND window) {
  auto entry = std::make_shared<StatusWindow>();
  entry->window = window;
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  entry->in_this_process = process_id == ::GetCurrentProcessId();
  if (entry->in_this_process || process_id == 0) return entry;
  // Statuses still reach such a window: they are numbers and properties.
  if (ElevatedRun() && !AtTheReadersLevel(process_id)) {
    WriteLog(L"the host window's program runs with more rights than the reader's; it gets no texts");
    return entry;
  }
  entry->process.reset(::OpenProcess(kBufferProcessAccess, FALSE, process_id));
  if (!entry->process) return entry;
  auto buffer = std::make_unique<RemoteMemory>(entry->process.get(), sp::kTextBufferBytes);
  if (buffer->address()) entry->buffer = std::move(buffer);
  return entry;
}

// Sends a text to one status window the way its process can read it. Windows
// of other processes without a buffer get no address at all: an address of
// this process would point at arbitrary memory over there.
// A window of this process gets its status text through the parked texts
// (common/window_texts.h), never as an address.
LRESULT SendText(StatusWindow& target, UINT message, const std::wstring& text, LPARAM lparam) {
  if (target.in_this_process && message == sp::kStatusTextMessage) {
    ParkedWindowText parked(message, text);
    return ::SendMessageW(target.window, message, parked.key(), lparam);
  }
  if (target.in_this_process) {
    return ::SendMessageW(target.window, message, reinterpret_cast<WPARAM>(text.c_str()), lparam);
  }
  if (!target.buffer) return ::SendMessageW(target.window, message, 0, lparam);
  std::lock_guard<std::recursive_mutex> hold(target.buffer_guard);
  std::vector<wchar_t> block = TextBufferBlock(text);
  if (!target.buffer->Write(block.data(), block.size() * sizeof(wchar_t))) return 0;
  return ::SendMessageW(target.window, message, reinterpret_cast<WPARAM>(target.buffer->address()), lparam);
}

void SendLogLine(const std::wstring& line) {
  if (StatusWindows().Empty()) return;
  const std::wstring cleaned = CleanLogLine(line, ConfigurationFolder());
  for (const auto& target : StatusWindows().Snapshot()) {
    if (!target->in_this_process && !target->buffer) continue;
    SendText(*target, sp::kStatusLogMessage, cleaned, 0);
  }
}

// The description can be of any length, so each window gets a block of its
// own for the time of the message, with room for the terminating zero.
void SendDescription(const std::wstring& text) {
  if (text.empty()) return;
  for (const auto& target : StatusWindows().Snapshot()) {
    if (!WantsMessages(target->window)) continue;
    if (target->in_this_process) {
      ::SendMessageW(target->window, sp::kStatusDescriptionMessage, 0, reinterpret_cast<LPARAM>(text.c_str()));
      continue;
    }
    if (!target->process) continue;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    RemoteMemory block(target->process.get(), bytes);
    if (!block.Write(text.c_str(), bytes)) continue;
    ::SendMessageW(target->window, sp::kStatusDescriptionMessage, 0, reinterpret_cast<LPARAM>(block.address()));
  }
}

}  // namespace

void RegisterStatusWindow(HWND window) {
  if (!window) return;
  SetNumberProperty(window, sp::kNeedMessagesProperty, sp::kPropertyOn);
  if (StatusWindows().Contains(window)) return;
  StatusWindows().Add(MakeStatusWindow(window));
}

bool IsStatusWindow(HWND window) { return StatusWindows().Contains(window); }

void AnnounceStatusToWindows(int status, int records_to_update) {
  for (const auto& target : StatusWindows().Snapshot()) {
    if (WantsMessages(target->window))
      ::SendMessageW(target->window, sp::kStatusChangedMessage, static_cast<WPARAM>(status), records_to_update);
    SetNumberProperty(target->window, sp::kStatusProperty, status);
    SetNumberProperty(target->window, sp::kFileCountProperty, records_to_update);
  }
}

void SendStatusText(HWND window, const std::wstring& text, long progress) {
  if (!window) return;
  const std::wstring cleaned = CleanStatusText(text);
  if (auto target = StatusWindows().Find(window)) {
    SendText(*target, sp::kStatusTextMessage, cleaned, progress);
    return;
  }
  // Not a status window: it can read the text only when it lives in this process.
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  if (process_id != ::GetCurrentProcessId()) {
    ::SendMessageW(window, sp::kStatusTextMessage, 0, progress);
    return;
  }
  ParkedWindowText parked(sp::kStatusTextMessage, cleaned);
  ::SendMessageW(window, sp::kStatusTextMessage, parked.key(), progress);
}

void SendToStatusWindows(unsigned message, const std::wstring& text) {
  if (message == sp::kStatusLogMessage) {
    SendLogLine(text);
  } else if (message == sp::kStatusDescriptionMessage) {
    SendDescription(text);
  }
}

void SendLogLineToStatusWindows(const std::wstring& line) { SendToStatusWindows(sp::kStatusLogMessage, line); }

void SendFileProgressToStatusWindows(long files_done, long file_count) {
  for (const auto& target : StatusWindows().Snapshot()) {
    if (WantsMessages(target->window))
      ::SendMessageW(target->window, sp::kStatusFileProgressMessage, static_cast<WPARAM>(files_done), file_count);
  }
}

void SendTransferProgressToStatusWindows(long file_size, long bytes_received) {
  for (const auto& target : StatusWindows().Snapshot())
    ::SendMessageW(target->window, sp::kStatusProgressMessage, static_cast<WPARAM>(file_size), bytes_received);
}

void ReleaseStatusWindows() { StatusWindows().ReleaseAll(); }

}  // namespace tarvolin
