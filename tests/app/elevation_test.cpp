#include "app/elevation.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/run_modes.h"
#include "common/files.h"
#include "common/process_state.h"
#include "common/strings.h"
#include "config/log.h"
#include "install/rights_list.h"
#include "pipeline/download_list.h"
#include "status/status_protocol.h"
#include "status/status_windows.h"
#include "status/update_status.h"
#include "support/configuration_fixture.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace tarvolin {
namespace {

TEST(Elevation, ParametersCarryTheMarker) {
  EXPECT_EQ(ElevatedParameters(L"silence"), L"silence /___runas_admin___");
  EXPECT_EQ(ElevatedParameters(L""), L"/___runas_admin___");
}

// Without a signing key (this test program carries none) the hand-over is
// taken as it is; it is read once and gone afterwards either way.
TEST(Elevation, HandOverFileRestoresTheWholeList) {
  testing::ScopedConfigurationFolder config;
  config.WriteIni(L"[Tarvolin]\r\n");
  DownLoadList& list = CurrentDownLoadList();
  updatefileinfo a;
  a.path = L"bin\\book.exe";
  a.version = L"2.0";
  a.url = L"http://h/book.exe";
  a.action = ActionRun;
  updatefileinfo b;
  b.path = L"data\\pages.dat";
  b.version = L"7";
  b.dstName = L"{app}copy.dat";
  list.SetRecords({a, b});
  list.SetDescription(L"What is new\r\n");
  list.SetTasks({L"run9x.exe", L"del9old.txt"});
  SetStatus(UpdateDownloadOk, nullptr);
  DownloadListValues saved = list.Snapshot();

  const std::wstring path = HandOverFilePath();
  ASSERT_TRUE(WriteWholeFile(path, SerializeDownloadList(saved)));
  list.SetRecords({});
  list.SetDescription(L"");
  list.SetTasks({});

  EXPECT_EQ(ResumeHandOver(), HandOverResume::kResumed);
  EXPECT_EQ(list.Snapshot(), saved);
  EXPECT_EQ(RecordsToUpdate(), 2);
  EXPECT_FALSE(FileExists(path)) << "a hand-over serves once";

  // A damaged, empty or missing file hands nothing over and leaves the list alone.
  for (const std::string& bytes : {std::string("TVDL garbage"), SerializeDownloadList({.tasks = {L"cmd.exe"}})}) {
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    EXPECT_EQ(ResumeHandOver(), HandOverResume::kNothingHandedOver);
    EXPECT_FALSE(FileExists(path));
  }
  EXPECT_EQ(ResumeHandOver(), HandOverResume::kNothingHandedOver);
  EXPECT_EQ(list.Snapshot(), saved);
  list.Restore({});
  SetStatus(UpdateNone, nullptr);
}

bool FileAppears(const std::wstring& path, DWORD timeout_ms) {
  for (DWORD waited = 0; waited < timeout_ms && !FileExists(path); waited += 50) ::Sleep(50);
  return FileExists(path);
}

// A window of the test thread that writes down every status it is told.
class StatusRecorder {
 public:
  StatusRecorder() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Procedure;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TarvolinElevationStatusRecorder";
    ::RegisterClassW(&window_class);
    window_ = ::CreateWindowW(window_class.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~StatusRecorder() { ::DestroyWindow(window_); }
  HWND window() const { return window_; }
  const std::vector<int>& statuses() const { return statuses_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<StatusRecorder*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == status_protocol::kStatusChangedMessage) self->statuses_.push_back(static_cast<int>(wparam));
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  HWND window_ = nullptr;
  std::vector<int> statuses_;
};

// The silent run reaches files that need administrator rights. Wine cannot
// refuse an elevation prompt, so the shell start is handed in: it refuses,
// fails, or starts a stand-in for the elevated copy that ends with a given
// exit code. The elevated copy only places files: this run waits for it, takes
// its end over without announcing it again (the copy announced it), and ends
// the update as the reader: status 13 and the book started by this process.
// Without a copy, or with one that did not finish its copy, the run ends the
// way a failed copy ends (status 11), with a line in the log.
TEST(Elevation, TheSilentRunWaitsForTheElevatedCopyAndEndsItAsTheReader) {
  struct Case {
    const char* what;
    unsigned long start_error;
    int copy_exit;  // the stand-in's exit code, when it starts
    std::vector<int> statuses;  // what this run announces itself
    int status_after;  // the run's status before its end
    const wchar_t* log_line;  // null: none expected
  } cases[] = {
      {"prompt refused", ERROR_CANCELLED, 0, {UpdateCopyError, UpdateEnd}, UpdateCopyError,
       L"administrator rights were refused (error 1223)"},
      {"start failed", ERROR_FILE_NOT_FOUND, 0, {UpdateCopyError, UpdateEnd}, UpdateCopyError,
       L"cannot start as administrator (error 2)"},
      {"copy placed the files", ERROR_SUCCESS, UpdateCopyOk, {UpdateEnd}, UpdateCopyOk, nullptr},
      {"copy failed", ERROR_SUCCESS, UpdateCopyError, {UpdateEnd}, UpdateCopyError, nullptr},
      {"copy ended early", ERROR_SUCCESS, 0, {UpdateCopyError, UpdateEnd}, UpdateCopyError,
       L"the administrator run ended without finishing its copy (exit code 0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedConfigurationFolder config;
    config.WriteIni(L"[Tarvolin]\r\nLog=inst.log\r\n[APPLICATION]\r\nApplication=book.exe\r\n");
    const std::wstring book = config / L"book.exe";
    ASSERT_TRUE(::CopyFileW((testing::BuildOutputFolder() + L"\\status_event_marker.exe").c_str(), book.c_str(), FALSE));
    SetElevatedRun(false);
    RightsList().Clear();
    RightsList().Add(config / L"protected.dat");
    CurrentDownLoadList().SetRecords({{.path = L"protected.dat", .version = L"2"}});
    SetStatus(UpdateCheckLocalError, nullptr);  // as the local check leaves it
    StatusRecorder recorder;
    RegisterStatusWindow(recorder.window());

    // The statuses the run holds when its end comes (its observers see the same).
    struct EndWatcher : StatusObserver {
      int before_end = -1;
      int last = -1;
      void OnStatus(int status, HWND) override {
        if (status == UpdateEnd) before_end = last;
        last = status;
      }
    } watcher;
    StatusObserverRegistration watching(watcher);

    int starts = 0;
    bool hand_over_at_start = false;
    std::wstring parameters;
    std::wstring start_folder;
    EXPECT_EQ(RunSilent(nullptr,
                        [&](const std::wstring&, const std::wstring& given, const std::wstring& folder) {
                          ++starts;
                          parameters = given;
                          start_folder = folder;
                          hand_over_at_start = FileExists(HandOverFilePath());
                          ElevatedStart started;
                          started.error = c.start_error;
                          if (c.start_error == ERROR_SUCCESS)
                            started.process =
                                testing::StartProcess(L"cmd.exe /c exit " + std::to_wstring(c.copy_exit));
                          return started;
                        }),
              1);

    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(hand_over_at_start);
    EXPECT_EQ(parameters, L"/___runas_admin___");
    // The program's own folder (here the test's), never the reader-writable book folder.
    std::wstring own_folder = testing::BuildOutputFolder();
    while (!start_folder.empty() && start_folder.back() == L'\\') start_folder.pop_back();
    while (!own_folder.empty() && own_folder.back() == L'\\') own_folder.pop_back();
    EXPECT_EQ(ToLower(start_folder), ToLower(own_folder));
    const std::wstring log = testing::ReadTextFile(config / L"inst.log");
    EXPECT_NE(log.find(L"continue update as administrator"), std::wstring::npos) << log;
    if (c.log_line) EXPECT_NE(log.find(c.log_line), std::wstring::npos) << log;
    EXPECT_EQ(recorder.statuses(), c.statuses);
    EXPECT_EQ(watcher.before_end, c.status_after);
    EXPECT_FALSE(FileExists(HandOverFilePath())) << "nobody is left to read it";
    EXPECT_TRUE(FileAppears(book + L".ran", 10000)) << "the book was not started by the reader's run";

    ReleaseStatusWindows();
    ::DeleteFileW(HandOverFilePath().c_str());
    RunParameters().Set(kRunAsAdminKey, L"");
    RightsList().Clear();
    CurrentDownLoadList().SetRecords({});
    SetStatus(UpdateNone, nullptr);
  }
}

}  // namespace
}  // namespace tarvolin
