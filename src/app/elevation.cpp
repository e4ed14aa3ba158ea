#include "app/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/strings.h"
#include "config/log.h"
#include "config/settings.h"
#include "pipeline/download_list.h"
#include "status/update_status.h"
#include "updatelist/comparison.h"
#include "updatelist/list_cache_name.h"
#include "updatelist/list_retrieval.h"
#include "updatelist/list_serialisation.h"
#include "updatelist/list_signature.h"
#include "updatelist/update_list.h"

namespace tarvolin {
namespace {

constexpr wchar_t kElevationRefusedLog[] = L"administrator rights were refused (error %lu); the update stops here";
constexpr wchar_t kHandOverRefusedLog[] =
    L"the work handed to the administrator run is not what the verified list says; nothing is installed";
constexpr wchar_t kVerifiedListName[] = L"the verified list of this update";
constexpr wchar_t kElevationFailedLog[] = L"cannot start as administrator (error %lu); the update stops here";
constexpr wchar_t kElevatedCopyUnfinishedLog[] =
    L"the administrator run ended without finishing its copy (exit code %lu); the update counts as failed";

// The due work of the list of this update, rebuilt in memory from its
// verified copies and parsed from those bytes; `installable` receives the list
// as it is to become the installed list.
bool VerifiedWork(DownloadListValues& work, std::string& installable) {
  const std::optional<std::string> rebuilt = RebuildVerifiedList();
  std::vector<updatefileinfo> remote, installed;
  if (!rebuilt || !ParseUpdateList(*rebuilt, kVerifiedListName, remote, true, &installable)) return false;
  LoadUpdateList(CollapseBackslashes(ConfigurationFolder() + L"\\" + kInstalledListName), installed, false);
  FillDownloadList(remote, installed, work);
  return true;
}

}  // namespace

std::wstring HandOverFilePath() { return CachedListStem() + L".lst"; }

std::wstring ElevatedParameters(const std::wstring& command_line) {
  const std::wstring marker = std::wstring(L"/") + kElevatedMarker;
  return command_line.empty() ? marker : command_line + L" " + marker;
}

ElevatedStart StartThroughRunAs(const std::wstring& program, const std::wstring& parameters,
                                const std::wstring& folder) {
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  // The error comes back to us instead of into a box of the shell's, and the
  // process with it: the caller waits for the copy to end.
  start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  start.lpVerb = L"runas";
  start.lpFile = program.c_str();
  start.lpParameters = parameters.c_str();
  start.lpDirectory = folder.c_str();
  start.nShow = SW_SHOWNORMAL;
  ElevatedStart result;
  if (::ShellExecuteExW(&start)) {
    result.process.reset(start.hProcess);
    return result;
  }
  const DWORD error = ::GetLastError();
  result.error = error != ERROR_SUCCESS ? error : ERROR_CANCELLED;
  return result;
}

namespace {

// Waits for `process`, delivering what other threads and programs send to this
// thread meanwhile (a host asking our windows something must not hang on us).
// Posted messages stay queued for the caller's own loop.
unsigned long WaitForExit(HANDLE process) {
  HANDLE handles[] = {process};
  while (::MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) code = static_cast<DWORD>(-1);
  return code;
}

}  // namespace

std::optional<unsigned long> RelaunchElevated(bool save_list, const ElevatedStarter& start) {
  std::wstring hand_over = HandOverFilePath();
  ::DeleteFileW(hand_over.c_str());
  if (save_list) WriteWholeFile(hand_over, SerializeDownloadList(CurrentDownLoadList().Snapshot()));

  std::wstring program = ExecutablePath();
  std::wstring parameters = ElevatedParameters(RunParameters().Get(L"commandline"));
  // The elevated run starts in the program's own folder, not the reader-writable book folder.
  std::wstring folder = FolderOf(program);
  ElevatedStart started = start(program, parameters, folder);
  if (started.error == ERROR_SUCCESS && !started.process) started.error = ERROR_INVALID_HANDLE;
  if (started.error != ERROR_SUCCESS) {
    ::DeleteFileW(hand_over.c_str());
    WriteLog(FormatWide(started.error == ERROR_CANCELLED ? kElevationRefusedLog : kElevationFailedLog, started.error));
    return std::nullopt;
  }
  RunParameters().Set(kRunAsAdminKey, kElevatedMarker);
  const unsigned long code = WaitForExit(started.process.get());
  // The copy takes its work at start; a hand-over left behind would only wait for a forger.
  ::DeleteFileW(hand_over.c_str());
  return code;
}

std::optional<int> StatusFromElevatedExit(unsigned long exit_code) {
  if (exit_code == UpdateCopyOk || exit_code == UpdateCopyError) return static_cast<int>(exit_code);
  return std::nullopt;
}

bool ContinueAsAdministrator(const ElevatedStarter& start) {
  const std::optional<unsigned long> code = RelaunchElevated(true, start);
  if (!code) return false;
  if (const std::optional<int> status = StatusFromElevatedExit(*code)) {
    // The copy announced its statuses to the host itself; this run only takes its end over.
    TakeOverStatus(*status);
    return true;
  }
  WriteLog(FormatWide(kElevatedCopyUnfinishedLog, *code));
  SetStatus(UpdateCopyError, nullptr);
  return true;
}

HandOverResume ResumeHandOver() {
  const std::wstring path = HandOverFilePath();
  const std::optional<std::string> bytes = ReadWholeFile(path);
  ::DeleteFileW(path.c_str());
  DownloadListValues handed;
  if (!bytes || !DeserializeDownloadList(*bytes, handed) || handed.records.empty())
    return HandOverResume::kNothingHandedOver;
  if (!BookListSigningKey().required) {
    CurrentDownLoadList().Restore(handed);
    return HandOverResume::kResumed;
  }
  DownloadListValues verified;
  std::string installable;
  if (!VerifiedWork(verified, installable) || !HandOverMatches(handed, verified)) {
    WriteLog(kHandOverRefusedLog);
    return HandOverResume::kRefused;
  }
  // Only verified work is restored, in the verified list's order.
  CurrentDownLoadList().Restore(verified);
  SetVerifiedListOfThisUpdate(std::move(installable));
  return HandOverResume::kResumed;
}

}  // namespace tarvolin
