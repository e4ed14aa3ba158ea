#include "status/update_status.h"

#include <algorithm>
#include <array>

#include "common/process_state.h"
#include "status/status_windows.h"

namespace tarvolin {
namespace {

constexpr std::array<const wchar_t*, 14> kStatusNames{
    L"UpdateNone",         L"UpdateCheckRemote",     L"UpdateCheckRemoteError", L"UpdateCheckRemoteOk",
    L"UpdateDownload",     L"UpdateDownloadError",   L"UpdateDownloadOk",       L"UpdateCheckLocal",
    L"UpdateCheckLocalError", L"UpdateCheckLocalOk", L"UpdateCopy",             L"UpdateCopyError",
    L"UpdateCopyOk",       L"UpdateEnd"};

std::vector<StatusObserver*> ObserversNow() {
  std::lock_guard<std::mutex> hold(UpdateStatus().observers_guard);
  return UpdateStatus().observers;
}

}  // namespace

StatusObserverRegistration::StatusObserverRegistration(StatusObserver& observer) : observer_(observer) {
  std::lock_guard<std::mutex> hold(UpdateStatus().observers_guard);
  UpdateStatus().observers.push_back(&observer_);
}

StatusObserverRegistration::~StatusObserverRegistration() {
  std::lock_guard<std::mutex> hold(UpdateStatus().observers_guard);
  auto& list = UpdateStatus().observers;
  list.erase(std::find(list.begin(), list.end(), &observer_));
}

std::wstring StatusName(int status) {
  if (status < 0 || status >= static_cast<int>(kStatusNames.size())) return std::wstring();
  return kStatusNames[static_cast<std::size_t>(status)];
}

int CurrentStatus() { return UpdateStatus().status.load(); }
int RecordsToUpdate() { return UpdateStatus().records_to_update.load(); }
void SetRecordsToUpdate(int count) { UpdateStatus().records_to_update = count; }

void SetStatus(int status, HWND report_window) {
  AnnounceStatusToWindows(status, RecordsToUpdate());
  UpdateStatus().status = status;
  for (StatusObserver* observer : ObserversNow()) observer->OnStatus(status, report_window);
}

void TakeOverStatus(int status) {
  UpdateStatus().status = status;
  for (StatusObserver* observer : ObserversNow()) observer->OnStatus(status, nullptr);
}

}  // namespace tarvolin
