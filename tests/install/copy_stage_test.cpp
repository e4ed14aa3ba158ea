#include "pipeline/copy_stage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/platform_crypto.h"
#include "common/process_state.h"
#include "config/settings.h"
#include "download/transfer_messages.h"
#include "install/file_replacement.h"
#include "install/held_folder.h"
#include "install/task_script.h"
#include "install/old_files.h"
#include "common/text_encoding.h"
#include "install/release_return.h"
#include "install/return_rules.h"
#include "install_fixture.h"
#include "support/folder_link.h"
#include "support/stored_zip.h"
#include "pipeline/download_list.h"
#include "status/status_protocol.h"
#include "status/update_status.h"
#include "updatelist/remote_version.h"
#include "updatelist/trust_rules.h"
#include "updatelist/update_list.h"
#include "common/window_texts.h"

namespace tarvolin {
namespace {

using testing::ChildProcess;
using testing::InstallFolders;
using testing::ReadTextFile;
using testing::WriteTextFile;

constexpr wchar_t kFetchedList[] = L"<update><file path=\"data\\a.txt\" ver=\"2\"/></update>";

// A window of the test thread that writes down what the copy stage tells it.
class ReportWindow {
 public:
  ReportWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Proc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TarvolinCopyReport";
    ::RegisterClassW(&window_class);
    window_ = ::CreateWindowW(window_class.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                              window_class.hInstance, nullptr);
    cancel_ = ::CreateWindowW(L"BUTTON", L"Cancel", WS_CHILD, 0, 0, 5, 5, window_, reinterpret_cast<HMENU>(IDCANCEL),
                              window_class.hInstance, nullptr);
    Seen() = {};
  }
  ~ReportWindow() { ::DestroyWindow(window_); }
  HWND get() const { return window_; }
  bool CancelEnabled() const { return ::IsWindowEnabled(cancel_) != FALSE; }

  struct Observed {
    std::vector<std::pair<WPARAM, LPARAM>> progress;
    std::vector<bool> cancel_enabled_during_copy;
    std::vector<std::wstring> texts;
  };
  static Observed& Seen() {
    static Observed seen;
    return seen;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == transfer_messages::kCopyProgress) {
      Seen().progress.emplace_back(wparam, lparam);
      Seen().cancel_enabled_during_copy.push_back(::IsWindowEnabled(::GetDlgItem(window, IDCANCEL)) != FALSE);
    }
    if (message == status_protocol::kStatusTextMessage) {
      if (auto text = ParkedText(message, wparam)) Seen().texts.push_back(*text);
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  HWND window_ = nullptr;
  HWND cancel_ = nullptr;
};

class CopyStageTest : public ::testing::Test {
 protected:
  void FetchedList(const std::wstring& text) const {
    CreateDirectoryTree(FolderOf(CachedListPath()));
    WriteTextFile(CachedListPath(), text);
  }
  static bool Has(const std::wstring& text, const std::wstring& what) { return text.find(what) != std::wstring::npos; }
};

TEST_F(CopyStageTest, InstallsFilesRunsActionsAndTasksAndHandsOverTheList) {
  InstallFolders folders;
  folders.WriteApp(L"data\\a.txt", L"A1");
  folders.WriteApp(L"old.dat", L"to be removed");
  CreateDirectoryTree(folders.App(L"tasks"));
  ASSERT_TRUE(::CopyFileW(testing::BuiltProgram(testing::kHelperProgram).c_str(),
                          folders.App(L"tasks\\append.exe").c_str(), FALSE));
  folders.Park(L"data\\a.txt", L"A2");
  folders.Park(L"x.dll", L"X2");
  folders.ParkCopyOf(L"probe.dll", testing::BuiltProgram(testing::kRegisterProbe));
  folders.ParkCopyOf(L"bin\\tool.exe", testing::BuiltProgram(testing::kHelperProgram));
  folders.Park(L"boot.txt", L"B2");
  CurrentDownLoadList().SetRecords({
      {.path = L"data\\a.txt", .version = L"2", .shortcut = L"Book"},
      {.path = L"x.dll", .dstName = L"one.dll;sub\\two.dll", .version = L"2"},
      {.path = L"probe.dll", .version = L"2", .action = ActionRegister},
      {.path = L"bin\\tool.exe", .version = L"2", .action = ActionRun},
      {.path = L"old.dat", .version = L"2", .action = ActionDelete},
      {.path = L"boot.txt", .version = L"2", .action = ActionBoot},
  });
  // Tasks run in the order held; each waits, so the order file shows the order.
  CurrentDownLoadList().SetTasks({L"{app}tasks\\append.exe9append order.txt first91",
                                  L"{app}tasks\\append.exe9append order.txt second91"});
  FetchedList(kFetchedList);
  ReportWindow window;

  EXPECT_TRUE(CopyAndFinish(window.get()));

  EXPECT_EQ(ReadTextFile(folders.App(L"data\\a.txt")), L"A2");
  EXPECT_EQ(ReadTextFile(folders.App(L"one.dll")), L"X2");
  EXPECT_EQ(ReadTextFile(folders.App(L"sub\\two.dll")), L"X2");
  EXPECT_TRUE(FileExists(folders.App(L"data\\Book.lnk")));
  EXPECT_TRUE(FileExists(folders.App(L"probe.dll.registered")));
  EXPECT_TRUE(testing::WaitForFile(folders.App(L"bin\\tool.exe.ran")));
  EXPECT_FALSE(FileExists(folders.App(L"old.dat")));
  EXPECT_EQ(ReadTextFile(folders.App(L"tasks\\order.txt")), L"first\nsecond\n");
  EXPECT_EQ(ReadTextFile(folders.App(kInstalledListName)), kFetchedList);
  EXPECT_FALSE(FileExists(CachedListPath()));
  EXPECT_FALSE(FileExists(folders.Download()));

  const std::vector<std::pair<WPARAM, LPARAM>> progress = {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}};
  EXPECT_EQ(ReportWindow::Seen().progress, progress);
  const std::wstring log = folders.Log();
  const std::wstring in_order[] = {L"Copy from temporary directory",
                                   L"update file[" + folders.App(L"data\\a.txt") + L"]",
                                   L"Do upgrade tasks",
                                   L"Register file[" + folders.App(L"probe.dll") + L"]",
                                   L"Run file[" + folders.App(L"bin\\tool.exe") + L"]",
                                   L"Remove file[" + folders.App(L"old.dat") + L"]",
                                   L"Clear temp files",
                                   L"Update completed,done 6 files",
                                   L"Need to restart your computer"};
  std::size_t at = 0;
  for (const std::wstring& line : in_order) {
    at = log.find(line, at);
    EXPECT_NE(at, std::wstring::npos) << line << "\n" << log;
    if (at == std::wstring::npos) break;
  }
  // The per-record line goes to the window only.
  EXPECT_FALSE(Has(log, L"Copying files["));
  const auto& texts = ReportWindow::Seen().texts;
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Copying files[6/6]..."), texts.end());
}

// A release of five records over an installation of the one before: files
// replaced (one read-only), a record installed under two names (one of them in
// folders that do not exist yet), a file added, and last a record that cannot
// be put in place. Whatever stops the copy, the folder must be as before.
// The digest of the parked last.txt as the downloader found it; "" when it is missing.
std::wstring LastDigest(const InstallFolders& folders) {
  const auto digest = DigestOfFile(DigestKind::kSha256, folders.Download() + L"\\last.txt_");
  return digest ? HexText(*digest) : std::wstring();
}

TEST_F(CopyStageTest, AFailedCopyReturnsToThePreviousRelease) {
  constexpr wchar_t kOldList[] = L"<update><file path=\"a.txt\" ver=\"1\"/></update>";
  enum class Blocker { kMissingDownload, kFolderInTheWay, kFileHeldOpen, kNoListToSave, kChangedSinceDownload };
  const std::pair<const char*, Blocker> cases[] = {
      {"the last download is missing", Blocker::kMissingDownload},
      {"a folder stands where the last file goes", Blocker::kFolderInTheWay},
      {"another program holds the last file open without sharing", Blocker::kFileHeldOpen},
      {"the fetched list is gone and cannot be fetched again", Blocker::kNoListToSave},
      {"the last download changed after its digest was checked", Blocker::kChangedSinceDownload},
  };
  for (const auto& [name, blocker] : cases) {
    SCOPED_TRACE(name);
    InstallFolders folders;
    folders.WriteApp(kInstalledListName, kOldList);
    folders.WriteApp(L"a.txt", L"A1");
    folders.WriteApp(L"sub\\b.txt", L"B1");
    ::SetFileAttributesW(folders.App(L"sub\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    folders.WriteApp(L"one.dll", L"X1");
    folders.WriteApp(L"last.txt", L"L1");
    folders.WriteApp(kOldFilesListName, L"\r\n" + folders.App(L"gone.__old"));  // left by an earlier run
    const std::vector<std::pair<std::wstring, std::wstring>> fetched = {
        {L"a.txt", L"A2"}, {L"sub\\b.txt", L"B2"}, {L"x.dll", L"X2"}, {L"added.txt", L"N2"}, {L"last.txt", L"L2"}};
    for (const auto& [path, text] : fetched) {
      if (path != L"last.txt" || blocker != Blocker::kMissingDownload) folders.Park(path, text);
    }
    CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2", .shortcut = L"Book"},
                                      {.path = L"sub\\b.txt", .version = L"2"},
                                      {.path = L"x.dll", .dstName = L"one.dll;deep\\er\\two.dll", .version = L"2"},
                                      {.path = L"added.txt", .version = L"2", .action = ActionRun},
                                      {.path = L"last.txt", .version = L"2", .sha256 = LastDigest(folders)}});
    CurrentDownLoadList().SetTasks({L"{app}added.txt9991"});
    // Another program of the reader's rewrites the parked file before it goes in.
    if (blocker == Blocker::kChangedSinceDownload) WriteTextFile(folders.Download() + L"\\last.txt_", L"L3");
    if (blocker == Blocker::kNoListToSave) {
      ::DeleteFileW(CachedListPath().c_str());
    } else {
      FetchedList(L"<update><file path=\"a.txt\" ver=\"2\"/></update>");
    }
    ChildProcess holder;
    if (blocker == Blocker::kFolderInTheWay) {
      ::DeleteFileW(folders.App(L"last.txt").c_str());
      folders.WriteApp(L"last.txt\\mine.txt", L"the user's");
    }
    if (blocker == Blocker::kFileHeldOpen) {
      const std::wstring ready = folders.App(L"..\\held-" + std::to_wstring(::GetCurrentProcessId()));
      ASSERT_TRUE(testing::HoldOpenElsewhere(holder, folders.App(L"last.txt"), ready));
    }
    const auto before = testing::FolderSnapshot(folders.AppFolder());
    SetRemoteVersionLabel(L"2.0");
    WriteSetting(sections::kApplication, L"Ver", L"1.0");
    ReportWindow window;

    SetStatus(UpdateCheckLocalOk, nullptr);
    InstallUpdate(window.get());

    EXPECT_EQ(CurrentStatus(), UpdateCopyError);
    EXPECT_EQ(ReadSetting(sections::kApplication, L"Ver"), L"1.0");
    EXPECT_EQ(testing::FolderSnapshot(folders.AppFolder()), before);
    // What was fetched stays parked for the next run.
    for (const auto& [path, text] : fetched) {
      if (path != L"last.txt" || (blocker != Blocker::kMissingDownload && blocker != Blocker::kChangedSinceDownload)) {
        EXPECT_EQ(ReadTextFile(folders.Download() + L"\\" + path + L"_"), text) << path;
      }
    }
    const std::wstring log = folders.Log();
    for (const wchar_t* put_back : {L"a.txt", L"sub\\b.txt", L"one.dll"}) {
      EXPECT_TRUE(Has(log, L"Restore file[" + folders.App(put_back) + L"]")) << put_back << "\n" << log;
    }
    for (const wchar_t* removed : {L"deep\\er\\two.dll", L"added.txt"}) {
      EXPECT_TRUE(Has(log, L"Remove file[" + folders.App(removed) + L"]")) << removed << "\n" << log;
    }
    const auto& texts = ReportWindow::Seen().texts;
    EXPECT_NE(std::find(texts.begin(), texts.end(), L"Restore file[" + folders.App(L"a.txt") + L"]"), texts.end());
    // Nothing of the new release ran.
    EXPECT_FALSE(Has(log, L"Do upgrade tasks"));
    EXPECT_FALSE(Has(log, L"Create shortcut"));
    EXPECT_FALSE(Has(log, L"Update completed"));
    CurrentDownLoadList().Restore({});
    SetStatus(UpdateNone, nullptr);
  }
}

// Another program of the reader's made a folder of the book folder a link to
// a folder elsewhere before the copy reached it.
TEST_F(CopyStageTest, ALinkedFolderEndsTheCopyWithTheReleaseBeforeAndNothingWrittenThroughIt) {
  struct Case {
    const char* name;
    std::wstring link;    // relative to the book folder
    std::wstring record;  // the record that goes through it
  };
  const Case cases[] = {
      {"a subfolder holding an installed file", L"sub", L"sub\\b.txt"},
      {"a subfolder the copy creates folders in", L"deep", L"deep\\er\\two.dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempFolder outside;
    const std::wstring elsewhere = outside / L"elsewhere";
    CreateDirectoryTree(elsewhere);
    WriteTextFile(elsewhere + L"\\b.txt", L"theirs");
    InstallFolders folders;
    folders.WriteApp(kInstalledListName, L"<update><file path=\"a.txt\" ver=\"1\"/></update>");
    folders.WriteApp(L"a.txt", L"A1");
    folders.Park(L"a.txt", L"A2");
    folders.Park(c.record, L"NEW");
    if (!testing::MakeFolderLink(folders.App(c.link), elsewhere)) GTEST_SKIP() << "this system makes no folder links";
    CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"}, {.path = c.record, .version = L"2"}});
    FetchedList(L"<update><file path=\"a.txt\" ver=\"2\"/></update>");
    const auto elsewhere_before = testing::FolderSnapshot(elsewhere, L"");
    const auto before = testing::FolderSnapshot(folders.AppFolder());
    ForgetRedirection();

    SetStatus(UpdateCheckLocalOk, nullptr);
    InstallUpdate(nullptr);

    EXPECT_EQ(CurrentStatus(), UpdateCopyError);
    EXPECT_EQ(testing::FolderSnapshot(elsewhere, L""), elsewhere_before);
    EXPECT_EQ(testing::FolderSnapshot(folders.AppFolder()), before);
    EXPECT_EQ(ReadTextFile(folders.App(L"a.txt")), L"A1");
    const std::wstring log = folders.Log();
    const std::wstring named = L"a link redirects[" + folders.App(c.link) + L"]";
    EXPECT_TRUE(Has(log, named)) << log;
    EXPECT_EQ(log.find(named), log.rfind(named)) << log;
    EXPECT_TRUE(Has(log, L"Restore file[" + folders.App(L"a.txt") + L"]")) << log;
    CurrentDownLoadList().Restore({});
    SetStatus(UpdateNone, nullptr);
    ForgetRedirection();
  }
}

// A program that a task starts in the elevated run runs only as the file its
// record promises; one that no record installs is not started from a folder
// the reader writes. Elsewhere, and in the reader's own run, it starts.
TEST_F(CopyStageTest, TheElevatedRunStartsATaskProgramOnlyAsItsRecordPromisesIt) {
  enum class Digest { kNone, kRight, kWrong };
  struct Case {
    const char* what;
    bool elevated;
    bool in_book_folder;
    Digest record;
    bool runs;
  } const cases[] = {
      {"elevated, no record, in the book folder", true, true, Digest::kNone, false},
      {"elevated, the record's digest", true, true, Digest::kRight, true},
      {"elevated, another digest", true, true, Digest::kWrong, false},
      {"elevated, no record, outside the reader's folders", true, false, Digest::kNone, true},
      {"the reader's run, no record, in the book folder", false, true, Digest::kNone, true},
  };
  const std::wstring helper = testing::BuiltProgram(testing::kHelperProgram);
  const auto helper_digest = DigestOfFile(DigestKind::kSha256, helper);
  ASSERT_TRUE(helper_digest.has_value());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFolders folders;
    // Named by the task as it names it; a "9" in a path would end the task's file field.
    const std::wstring outside = WindowsFolder() + L"\\Temp\\tarvolin-task-program";
    const std::wstring task_file = c.in_book_folder ? L"{app}tasks\\append.exe" : outside + L"\\append.exe";
    const std::wstring program = c.in_book_folder ? folders.App(L"tasks\\append.exe") : task_file;
    DeleteTree(outside);
    CreateDirectoryTree(FolderOf(program));
    ASSERT_TRUE(::CopyFileW(helper.c_str(), program.c_str(), FALSE));
    std::vector<updatefileinfo> records;
    if (c.record != Digest::kNone) {
      records.push_back({.path = L"tasks\\append.exe",
                         .version = L"2",
                         .sha256 = c.record == Digest::kRight ? HexText(*helper_digest) : std::wstring(64, L'0')});
    }
    SetElevatedRun(c.elevated);

    RunTaskString(task_file + L"9append order.txt ran91", nullptr,
                  [&records](const std::wstring& path, HANDLE file) { return TaskProgramIsPromised(records, path, file); });

    SetElevatedRun(false);
    EXPECT_EQ(FileExists(FolderOf(program) + L"\\order.txt"), c.runs) << folders.Log();
    DeleteTree(outside);
  }
}

TEST_F(CopyStageTest, TheListMayWaitUnderItsOtherName) {
  InstallFolders folders;
  folders.Park(L"a.txt", L"A2");
  CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"}});
  const std::wstring other = AlternateCachedListName(CachedListPath());
  CreateDirectoryTree(FolderOf(other));
  WriteTextFile(other, kFetchedList);

  EXPECT_TRUE(CopyAndFinish(nullptr));
  EXPECT_EQ(ReadTextFile(folders.App(kInstalledListName)), kFetchedList);
  EXPECT_FALSE(FileExists(other));
}

TEST(CachedListNames, TheOtherName) {
  EXPECT_EQ(AlternateCachedListName(L"C:\\t\\AB-CD.xml"), L"C:\\t\\AB-CD.xml.xml");
  EXPECT_EQ(AlternateCachedListName(L"C:\\t\\AB-CD.xml.xml"), L"C:\\t\\AB-CD.xml");
}

TEST(CachedListNames, AListCoversTheInstalledRecordsOnlyWithTheirVersions) {
  const std::vector<updatefileinfo> installed = {{.path = L"a", .version = L"2"},
                                                 {.path = L"gone", .version = L"2", .action = ActionDelete}};
  EXPECT_TRUE(ListCoversRecords({{.path = L"a", .version = L"2"}, {.path = L"b", .version = L"1"}}, installed));
  EXPECT_FALSE(ListCoversRecords({{.path = L"a", .version = L"3"}}, installed));
  EXPECT_FALSE(ListCoversRecords({{.path = L"A", .version = L"2"}}, installed));
  EXPECT_FALSE(ListCoversRecords({}, installed));
}

TEST_F(CopyStageTest, WithUnZipOffTheDownloadFolderMovesInUnchanged) {
  InstallFolders folders(L"UnZip=0\r\n");
  const std::wstring packed = folders.Download() + L"\\data\\a.txt._.zip";
  CreateDirectoryTree(FolderOf(packed));
  const std::string archive = testing::StoredZip({{"a.txt", "A2"}});
  ASSERT_TRUE(WriteWholeFile(packed, archive));
  folders.Park(L"run.exe", L"not run");
  CurrentDownLoadList().SetRecords({{.path = L"data\\a.txt", .version = L"2"},
                                    {.path = L"run.exe", .version = L"2", .action = ActionRun}});
  CurrentDownLoadList().SetTasks({L"{app}nothing.exe999"});
  FetchedList(kFetchedList);

  EXPECT_TRUE(CopyAndFinish(nullptr));

  EXPECT_EQ(ReadWholeFile(folders.App(L"data\\a.txt._.zip")), archive);
  EXPECT_EQ(ReadTextFile(folders.App(L"run.exe_")), L"not run");
  EXPECT_FALSE(FileExists(folders.Download()));
  EXPECT_FALSE(FileExists(folders.App(kInstalledListName)));
  const std::wstring log = folders.Log();
  EXPECT_TRUE(Has(log, L"Copy from temporary directory"));
  EXPECT_FALSE(Has(log, L"Do upgrade tasks"));
  EXPECT_FALSE(Has(log, L"Run"));
}

// With UnZip off the files are moved in as they lie, a packed one still packed,
// and each is hashed again right before it goes in, as with UnZip on: one
// rewritten after its download was checked sends the copy back to the release
// before.
TEST_F(CopyStageTest, WithUnZipOffEachFileIsHashedAgainBeforeItGoesIn) {
  const std::string packed_as_listed = testing::StoredZip({{"c.txt", "C2"}});
  struct Case {
    const char* what;
    std::string parked;  // b.txt_
    std::string packed;  // c.txt._.zip
  } cases[] = {
      {"as downloaded", "B2", packed_as_listed},
      {"a parked file rewritten", "B3", packed_as_listed},
      {"a packed file holding other bytes", "B2", testing::StoredZip({{"c.txt", "C3"}})},
      {"a packed file given a second entry", "B2", testing::StoredZip({{"c.txt", "C2"}, {"extra.exe", "x"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFolders folders(L"UnZip=0\r\n");
    folders.WriteApp(L"a.txt_", L"A1");
    folders.Park(L"a.txt", L"A2");
    const auto digest_of = [&folders](const std::string& bytes) {
      const std::wstring scratch = folders.AppFolder() + L"\\..\\digest.tmp";
      WriteWholeFile(scratch, bytes);
      const auto digest = DigestOfFile(DigestKind::kSha256, scratch);
      ::DeleteFileW(scratch.c_str());
      return digest ? HexText(*digest) : std::wstring();
    };
    const std::wstring b_digest = digest_of("B2"), c_digest = digest_of("C2");
    ASSERT_FALSE(b_digest.empty() || c_digest.empty());
    ASSERT_TRUE(WriteWholeFile(folders.Download() + L"\\b.txt_", c.parked));
    ASSERT_TRUE(WriteWholeFile(folders.Download() + L"\\c.txt._.zip", c.packed));
    CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"},
                                      {.path = L"b.txt", .version = L"2", .sha256 = b_digest},
                                      {.path = L"c.txt", .version = L"2", .sha256 = c_digest}});
    FetchedList(kFetchedList);
    const auto before = testing::FolderSnapshot(folders.AppFolder());
    const bool intact = c.packed == packed_as_listed && c.parked == "B2";

    EXPECT_EQ(CopyAndFinish(nullptr), intact) << folders.Log();

    if (intact) {
      EXPECT_EQ(ReadTextFile(folders.App(L"a.txt_")), L"A2");
      EXPECT_EQ(ReadWholeFile(folders.App(L"b.txt_")), "B2");
      EXPECT_EQ(ReadWholeFile(folders.App(L"c.txt._.zip")), packed_as_listed);
    } else {
      EXPECT_EQ(testing::FolderSnapshot(folders.AppFolder()), before);
    }
  }
}

// With UnZip off the download folder is moved in as it stands; when one of
// its files cannot go in, whichever it is, the files moved before it go back.
TEST_F(CopyStageTest, WithUnZipOffAFailedMoveReturnsToThePreviousRelease) {
  const std::vector<std::pair<std::wstring, std::wstring>> fetched = {
      {L"a.txt", L"A2"}, {L"sub\\b.txt", L"B2"}, {L"added.txt", L"N2"}};
  int restored = 0;
  for (const auto& [blocked, unused] : fetched) {
    SCOPED_TRACE(blocked);
    InstallFolders folders(L"UnZip=0\r\n");
    folders.WriteApp(L"a.txt", L"A1");
    folders.WriteApp(L"sub\\b.txt", L"B1");
    for (const auto& [path, text] : fetched) {
      CreateDirectoryTree(FolderOf(folders.Download() + L"\\" + path));
      WriteTextFile(folders.Download() + L"\\" + path, text);
    }
    // A folder of the user's stands where the blocked file goes.
    ::SetFileAttributesW(folders.App(blocked).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(folders.App(blocked).c_str());
    folders.WriteApp(blocked + L"\\mine.txt", L"the user's");
    const auto before = testing::FolderSnapshot(folders.AppFolder());

    EXPECT_FALSE(CopyAndFinish(nullptr));

    EXPECT_EQ(testing::FolderSnapshot(folders.AppFolder()), before);
    for (const auto& [path, text] : fetched) {
      EXPECT_EQ(ReadTextFile(folders.Download() + L"\\" + path), text) << path;
    }
    if (Has(folders.Log(), L"Restore file[")) ++restored;
  }
  // The folder is read in some order; in at least one case a file went in
  // before the blocked one and had to be put back.
  EXPECT_GE(restored, 1);
}

// A change the return journal does not hold could not be undone: with the
// journal unwritable (here the journal of a copy cut short before it changed
// anything, held open by another reader that lets nobody write, refusing every
// line as a full disk would) no file changes, and the copy fails.
TEST_F(CopyStageTest, AJournalThatCannotBeWrittenChangesNothing) {
  constexpr wchar_t kOldList[] = L"<update><file path=\"a.txt\" ver=\"1\"/></update>";
  InstallFolders folders;
  folders.WriteApp(kInstalledListName, kOldList);
  folders.WriteApp(L"a.txt", L"A1");
  folders.Park(L"a.txt", L"A2");
  folders.Park(L"sub\\n.txt", L"N2");
  CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"}, {.path = L"sub\\n.txt", .version = L"2"}});
  FetchedList(L"<update><file path=\"a.txt\" ver=\"2\"/><file path=\"sub\\n.txt\" ver=\"2\"/></update>");
  ASSERT_TRUE(WriteWholeFile(ReturnJournalPath(), WideToUtf8(JournalText(InstallJournal{}))));
  unique_hfile reader(::CreateFileW(ReturnJournalPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  const auto before = testing::FolderSnapshot(folders.AppFolder());

  SetStatus(UpdateCheckLocalOk, nullptr);
  InstallUpdate(nullptr);

  EXPECT_EQ(CurrentStatus(), UpdateCopyError);
  EXPECT_EQ(testing::FolderSnapshot(folders.AppFolder()), before);
  EXPECT_EQ(ReadTextFile(folders.Download() + L"\\a.txt_"), L"A2");
  EXPECT_EQ(ReadTextFile(folders.Download() + L"\\sub\\n.txt_"), L"N2");
  EXPECT_TRUE(Has(folders.Log(), L"cannot write the journal[")) << folders.Log();
  reader.reset();
  ::DeleteFileW(ReturnJournalPath().c_str());
}

TEST_F(CopyStageTest, InstallUpdateRunsOnlyAfterASuccessfulLocalCheck) {
  InstallFolders folders;
  folders.WriteApp(L"a.txt", L"A1");
  folders.Park(L"a.txt", L"A2");
  CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"}});
  FetchedList(kFetchedList);
  SetRemoteVersionLabel(L"2.0 final");
  ReportWindow window;

  SetStatus(UpdateCheckLocalError, nullptr);
  InstallUpdate(window.get());
  EXPECT_EQ(CurrentStatus(), UpdateCheckLocalError);
  EXPECT_EQ(ReadTextFile(folders.App(L"a.txt")), L"A1");

  SetStatus(UpdateCheckLocalOk, nullptr);
  InstallUpdate(window.get());
  EXPECT_EQ(CurrentStatus(), UpdateCopyOk);
  EXPECT_EQ(ReadTextFile(folders.App(L"a.txt")), L"A2");
  EXPECT_EQ(ReadSetting(sections::kApplication, L"Ver"), L"2.0 final");
  EXPECT_EQ(ReportWindow::Seen().cancel_enabled_during_copy, std::vector<bool>{false});
  EXPECT_TRUE(window.CancelEnabled());
}

TEST_F(CopyStageTest, InstallUpdateReportsACopyThatLeftFilesBehind) {
  InstallFolders folders;
  CurrentDownLoadList().SetRecords({{.path = L"never-fetched.txt", .version = L"2"}});
  FetchedList(kFetchedList);
  SetRemoteVersionLabel(L"2.0");

  SetStatus(UpdateCheckLocalOk, nullptr);
  InstallUpdate(nullptr);  // the silent mode has no window

  EXPECT_EQ(CurrentStatus(), UpdateCopyError);
  EXPECT_EQ(ReadSetting(sections::kApplication, L"Ver"), L"");
}

// Every file went in, but the list that says so could not be saved: the next
// check would take them for old ones, so this is no success and no "Ver", and
// the files go back to the release the installed list describes.
TEST_F(CopyStageTest, InstallUpdateFailsWhenTheInstalledListCannotBeSaved) {
  InstallFolders folders;
  folders.WriteApp(kInstalledListName, L"<update><file path=\"a.txt\" ver=\"1\"/></update>");
  folders.WriteApp(L"a.txt", L"A1");
  folders.Park(L"a.txt", L"A2");
  CurrentDownLoadList().SetRecords({{.path = L"a.txt", .version = L"2"}});
  // No fetched list under either name, and no address to fetch it again from.
  ::DeleteFileW(CachedListPath().c_str());
  ::DeleteFileW(AlternateCachedListName(CachedListPath()).c_str());
  SetRemoteVersionLabel(L"2.0");

  SetStatus(UpdateCheckLocalOk, nullptr);
  InstallUpdate(nullptr);

  EXPECT_EQ(CurrentStatus(), UpdateCopyError);
  EXPECT_EQ(ReadSetting(sections::kApplication, L"Ver"), L"");
  EXPECT_EQ(ReadTextFile(folders.App(L"a.txt")), L"A1");
  EXPECT_EQ(ReadTextFile(folders.App(kInstalledListName)), L"<update><file path=\"a.txt\" ver=\"1\"/></update>");
  EXPECT_TRUE(Has(folders.Log(), L"cannot save the installed list[")) << folders.Log();
}

}  // namespace
}  // namespace tarvolin
