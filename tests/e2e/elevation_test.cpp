// The relaunch with raised rights, through the real program. A destination that
// answers "access denied" sends the run to an elevated copy of the program,
// which takes the downloaded work over and installs without relaunching again.
//
// Wine running as root denies nothing by itself. A folder standing where the
// list wants a file does: opening it for writing fails with access denied, on
// Windows as under Wine, so the denial here is real, not injected.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "status/status_numbers.h"
#include "support/process.h"
#include "support/publisher_client.h"
#include "support/temp_folder.h"
#include "book_run.h"

namespace tarvolin {
namespace {

using namespace e2e;

// A release of two files, of which "blocked.dat" is to go where the test puts a folder.
void PublishReleaseWithABlockedFile() {
  ASSERT_TRUE(testing::PutPublishedFile("rel/book.dat", "the book"));
  ASSERT_TRUE(testing::PutPublishedFile("rel/blocked.dat", "a file that cannot go where a folder is"));
  ASSERT_TRUE(testing::PutPublishedFile(
      "rel/tarvolin.xml", "<update><file path=\"book.dat\" ver=\"1\"/><file path=\"blocked.dat\" ver=\"1\"/></update>"));
}

TEST(Elevation, AccessDeniedDestinationMovesTheRunToAnElevatedCopy) {
  std::unique_ptr<testing::LoopbackHttpServer> server;
  StartBookServices(server);
  if (!ServicesStarted()) return;
  ASSERT_TRUE(testing::PublisherAvailable());
  ASSERT_TRUE(testing::ResetPublisher());
  CreateDirectoryTree(InBook(L"blocked.dat"));  // the reader's folder, where the list wants a file
  testing::WriteTextFile(InBook(L"blocked.dat\\mine.txt"), L"the reader's own notes");

  ServeBookFromPublisherFolder(*server, "rel", L"ShowWhenCheck=false\r\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(PublishReleaseWithABlockedFile());

  StatusHost host;
  ASSERT_NE(host.window(), nullptr);
  auto code = testing::RunAndWaitPumping(Program() + host.SilenceArguments(), 180000);
  ASSERT_TRUE(code.has_value());
  // The first copy stops after the local check; the elevated one carries on and ends the run.
  host.PumpUntilSeen({13}, 180000);
  // The elevated copy writes its last lines after it announced the end.
  PumpFor(60000, [] { return !ProgramRuns(L"tarvolin_testbook.exe"); });
  EXPECT_FALSE(ProgramRuns(L"tarvolin_testbook.exe")) << "the elevated copy did not end";
  const std::vector<int>& statuses = host.statuses;

  std::wstring log = testing::ReadTextFile(InBook(L"inst.log"));
  auto first_denied = std::find(statuses.begin(), statuses.end(), 8);
  ASSERT_NE(first_denied, statuses.end()) << log;
  std::vector<int> after(first_denied, statuses.end());
  // The folder cannot become a file, so the copy ends as an error (11) and the
  // installed list is not claimed for this release.
  for (int expected : {6, 7, 9, 10, 11, 13})
    EXPECT_NE(std::find(after.begin(), after.end(), expected), after.end()) << "status " << expected << "\n" << log;
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 8), 1) << log;  // no second relaunch
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1), 1) << log;  // the elevated copy did not check again
  EXPECT_FALSE(FileExists(InBook(L"tarvolin.xml"))) << log;
  EXPECT_TRUE(Contains(log, L"continue update as administrator")) << log;

  // Half a release is no release: the file that did go in goes again.
  EXPECT_FALSE(FileExists(InBook(L"book.dat"))) << log;
  EXPECT_TRUE(DirectoryExists(InBook(L"blocked.dat")));  // nothing of the reader's is lost
  EXPECT_EQ(testing::ReadTextFile(InBook(L"blocked.dat\\mine.txt")), L"the reader's own notes");
  DeleteTree(BookFolder());
}

// The ids of the processes that started the parent marker at `program`, one per start.
std::vector<DWORD> StartedBy(const std::wstring& program) {
  std::vector<DWORD> parents;
  const std::wstring text = testing::ReadTextFile(program + L".parents");
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(L'\n', at);
    if (end == std::wstring::npos) end = text.size();
    if (end > at) parents.push_back(static_cast<DWORD>(ParseDecimal(text.substr(at, end - at))));
    at = end + 1;
  }
  return parents;
}

// Runs `command_line` to its end, taking this thread's messages meanwhile; its
// process id and exit code.
std::optional<std::pair<DWORD, DWORD>> RunPumping(const std::wstring& command_line, DWORD timeout_ms) {
  unique_handle process = testing::StartProcess(command_line);
  if (!process) return std::nullopt;
  HANDLE handles[] = {process.get()};
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    if (MsgWaitForMultipleObjects(1, handles, FALSE, 100, QS_ALLINPUT) == WAIT_OBJECT_0) break;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process.get(), &code);
  if (code == STILL_ACTIVE) return std::nullopt;
  return std::make_pair(GetProcessId(process.get()), code);
}

// The elevated copy only places files. Any program of the reader's can write
// the book folder, so whatever runs from there must run as the reader: the
// e-book (planted here while the reader's run asks for the rights, as an
// attacker would), the start hook and the event programs. The reader's run
// waits for the elevated copy, starts the e-book itself, and the host sees
// the statuses it saw when the elevated copy ended the run.
TEST(Elevation, TheAdministratorRunStartsNothingOfTheBookFolder) {
  std::unique_ptr<testing::LoopbackHttpServer> server;
  StartBookServices(server);
  if (!ServicesStarted()) return;
  ASSERT_TRUE(testing::PublisherAvailable());
  ASSERT_TRUE(testing::ResetPublisher());
  CreateDirectoryTree(InBook(L"blocked.dat"));  // needs administrator rights, as in the test above
  const std::wstring marker = testing::BuildOutputFolder() + L"\\parent_marker.exe";
  for (const wchar_t* program : {L"hook.exe", L"event-copy.exe", L"event-end.exe"})
    ASSERT_TRUE(CopyFileW(marker.c_str(), InBook(program).c_str(), FALSE)) << program;

  ServeBookFromPublisherFolder(*server, "rel", L"ShowWhenCheck=false\r\n",
                               L"[UpdateEvent]\r\nUpdateStartup=hook.exe\r\nUpdateCopy=event-copy.exe\r\n"
                               L"UpdateEnd=event-end.exe\r\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_NO_FATAL_FAILURE(PublishReleaseWithABlockedFile());

  StatusHost host;
  ASSERT_NE(host.window(), nullptr);
  host.on_status = [&](int status) {
    // The reader's run has found the files it cannot write and is about to ask.
    if (status == UpdateCheckLocalError) CopyFileW(marker.c_str(), InBook(L"reader.exe").c_str(), FALSE);
  };
  const auto run = RunPumping(Program() + host.SilenceArguments(), 180000);
  ASSERT_TRUE(run.has_value()) << "the reader's run did not end";
  const DWORD reader = run->first;
  // Programs started without waiting may still be writing their marks.
  PumpFor(3000, [] { return false; });
  const std::wstring log = testing::ReadTextFile(InBook(L"inst.log"));
  EXPECT_TRUE(Contains(log, L"continue update as administrator")) << log;

  EXPECT_EQ(StartedBy(InBook(L"reader.exe")), std::vector<DWORD>{reader}) << "the e-book starts once, as the reader\n" << log;
  EXPECT_EQ(StartedBy(InBook(L"hook.exe")), std::vector<DWORD>{reader}) << log;
  EXPECT_EQ(StartedBy(InBook(L"event-end.exe")), std::vector<DWORD>{reader}) << log;
  EXPECT_TRUE(StartedBy(InBook(L"event-copy.exe")).empty()) << "only the elevated copy reaches this status\n" << log;

  // What the host is told is what it was told when the elevated copy ended the run.
  auto first_denied = std::find(host.statuses.begin(), host.statuses.end(), UpdateCheckLocalError);
  ASSERT_NE(first_denied, host.statuses.end()) << log;
  EXPECT_EQ(std::vector<int>(first_denied, host.statuses.end()),
            (std::vector<int>{UpdateCheckLocalError, UpdateNone, UpdateDownloadOk, UpdateCheckLocal,
                              UpdateCheckLocalOk, UpdateCopy, UpdateCopyError, UpdateEnd}))
      << log;
  DeleteTree(BookFolder());
}

}  // namespace
}  // namespace tarvolin
