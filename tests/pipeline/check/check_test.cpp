// The whole check against the test publisher: list and template, mirrors,
// time-outs, damaged lists, quick checks and the reporting on the way.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <set>
#include <thread>

#include "check_fixture.h"
#include "common/files.h"
#include "common/process_state.h"
#include "config/settings.h"
#include "pipeline/check_procedure.h"
#include "pipeline/download_list.h"
#include "status/status_windows.h"
#include "status/update_status.h"
#include "support/publisher_client.h"
#include "support/ui_automation.h"
#include "updatelist/list_cache_name.h"
#include "updatelist/list_retrieval.h"
#include "updatelist/list_url.h"

namespace tarvolin {
namespace {

using testing::CheckTest;
using testing::Contains;
using testing::DialogAnswerer;
using testing::PublisherLog;
using testing::ReportWindow;
using testing::SetFault;

// The published list: a.dll at 2.0, b.dll at 1.0, c.dll at 1.1 and a description. Checked against
// kInstalledList, a.dll is newer here, b.dll is equal and c.dll is not installed, so a.dll and
// c.dll are due.
constexpr char kRemoteList[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\r\n<update>\r\n"
    R"(  <file path="a.dll" ver="2.0"/>)"
    "\r\n"
    R"(  <file path="b.dll" ver="1.0"/>)"
    "\r\n"
    R"(  <file path="c.dll" ver="1.1"/>)"
    "\r\n"
    R"(  <description>New release</description>)"
    "\r\n</update>\r\n";
// The template list, with one placeholder per file. With agent zu and application book.exe, its
// two files become zu\agent.dll and book.cfg. kInstalledList already holds both at these versions,
// so the merge adds records that are never due.
constexpr char kTemplateList[] =
    R"(<update><file path="{agentName}\agent.dll" ver="1"/><file path="{Application}.cfg" ver="3"/></update>)";
// Everything but a.dll (older) and c.dll (missing) is up to date, the
// template's files under the names the merge gives them.
constexpr char kInstalledList[] =
    R"(<update><file path="a.dll" ver="1.0"/><file path="b.dll" ver="1.0"/>)"
    R"(<file path="zu\agent.dll" ver="1"/><file path="book.cfg" ver="3"/></update>)";

// The expected due paths, in the order the remote list gives them. Comparing whole vectors also
// proves that no template file and no b.dll slipped in.
const std::vector<std::wstring> kTwoDue = {L"a.dll", L"c.dll"};

// Fixture whose lists use the default names. tarvolin.xml matches WriteConfiguration's default
// list name, and main.xml is the template the configuration points at.
class CheckProcedureTest : public CheckTest {
 protected:
  // Publishes the book's list (replaceable, so a case can send a damaged or escaping one) and the
  // unchanged template beside it.
  void PublishLists(const std::string& list = kRemoteList) const {
    Publish("tarvolin.xml", list);
    Publish("main.xml", kTemplateList);
  }
  // The address the check downloads the list from. Error texts and the "__down|" run parameter are
  // compared against it.
  std::wstring ListUrl() const { return UrlOf("tarvolin.xml"); }
};

// Full check on a worker thread. The report window is registered as a status window, so besides
// texts and commands it also records the status numbers and the description the check broadcasts.
TEST_F(CheckProcedureTest, ListAndTemplateGiveTheDueFiles) {
  WriteConfiguration();
  PublishLists();
  WriteInstalledList(kInstalledList);
  ReportWindow report;
  RegisterStatusWindow(report.get());

  // Starts at 1 so that a worker that never stores a result fails the check for 0.
  DWORD result = 1;
  // The check must run off this thread: the status window gets synchronous messages from the
  // check's helper threads, and only this thread can answer them.
  testing::RunOnWorkerPumping([&] { result = CheckThreadProc(report.get()); });
  // Delivers the notices the check posted but this thread has not yet dispatched, such as the
  // succeeded command.
  report.Pump();
  EXPECT_EQ(result, 0u);

  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
  EXPECT_EQ(DuePaths(), kTwoDue);
  // The description's text is followed by the list's own line break, so it ends in "\r\n".
  EXPECT_EQ(CurrentDownLoadList().Description(), L"New release\r\n");
  EXPECT_EQ(report.descriptions, std::vector<std::wstring>{L"New release\r\n"});
  // Exactly two broadcasts: the start of the remote check and its success, with nothing in between
  // or after.
  EXPECT_EQ(report.statuses, (std::vector<int>{UpdateCheckRemote, UpdateCheckRemoteOk}));
  EXPECT_TRUE(Contains(report.texts, L"try to download the list file..."));
  EXPECT_TRUE(Contains(report.texts, L"Found 2 files need to update..."));
  EXPECT_FALSE(Contains(report.texts, L"Find nothing to update."));
  EXPECT_EQ(report.commands, std::vector<WORD>{kCheckSucceededCommand});

  // The cached list records its source URL in a run parameter keyed "__down|" plus its local path.
  // A copy with ".xml" appended must match it byte for byte.
  const std::wstring list_path = CachedListPath();
  EXPECT_EQ(RunParameters().Get(L"__down|" + list_path), ListUrl());
  EXPECT_EQ(ReadWholeFile(list_path + L".xml"), ReadWholeFile(list_path)) << "kept for the next quick check";
  EXPECT_EQ(ListUrlBase(), ListUrl().substr(0, ListUrl().rfind(L'/')));
}

// Runs the same check twice in one process. It compares the publisher's connection ids between
// runs to show keep-alive reuse.
TEST_F(CheckProcedureTest, TheCheckAsksSideBySideAndTheNextCheckReusesItsConnections) {
  // The book's list, the template list and the book service's question go
  // out side by side, a connection each; a later check of the same run finds
  // those connections kept alive and rides them. (Which of them are back in
  // the pool when it starts is the platform's timing: at least one is.)
  WriteConfiguration();
  PublishLists();
  WriteInstalledList(kInstalledList);
  // Connection ids seen in earlier checks. It accumulates across checks so the second check can be
  // compared with the first.
  std::set<long long> earlier_connections;
  // Index into the publisher log where this check's requests begin. The log is not reset between
  // the two checks.
  std::size_t seen = 0;
  for (int check = 0; check < 2; ++check) {
    SCOPED_TRACE(check == 0 ? "first check" : "second check");
    SetStatus(UpdateNone, nullptr);  // a full check again, not the one per process
    // Empties the due list, so DuePaths reflects only this check and not one left over from the
    // first.
    CurrentDownLoadList().Restore({});
    ReportWindow report;
    DWORD result = 1;
    testing::RunOnWorkerPumping([&] { result = CheckThreadProc(report.get()); });
    report.Pump();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(DuePaths(), kTwoDue);

    const auto log = PublisherLog();
    // The check sends exactly three requests. If it sent more, the connection count below would
    // say nothing about side-by-side requests.
    ASSERT_EQ(log.size() - seen, 3u) << "the list, the template list and the book service, one request each";
    std::set<long long> connections;
    for (std::size_t i = seen; i < log.size(); ++i) connections.insert(log[i].connection);
    // At most three distinct connections for three requests. Fewer is allowed, since the platform
    // may hand back a pooled connection.
    EXPECT_LE(connections.size(), 3u);
    // Only the second check has earlier connections to compare with. At least one of its
    // connections must be one seen before.
    if (check > 0) {
      const auto reused = std::count_if(connections.begin(), connections.end(),
                                        [&](long long connection) { return earlier_connections.count(connection) > 0; });
      EXPECT_GE(reused, 1) << "every connection of the second check is new";
    }
    // Collected after the comparison, so a check never counts its own connections as reused.
    earlier_connections.insert(connections.begin(), connections.end());
    seen = log.size();
  }
}

// Makes the list download hang after its head, then watches the publisher log from another thread
// while the check runs.
TEST_F(CheckProcedureTest, TheTemplateAndTheServiceAnswerWhileTheBooksListIsStillComing) {
  // The book's list stalls after its head. Asked one after the other, the
  // template list and the e-book service could not be asked before the book's
  // list had come; side by side, both answer while the book's list still waits.
  WriteConfiguration();
  PublishLists();
  WriteInstalledList(kInstalledList);
  // Zero body bytes and a two-second stall keep the list request incomplete long enough for the
  // other two requests to finish.
  ASSERT_TRUE(SetFault(R"({"path": ")" + PathOf("tarvolin.xml") + R"(", "fault": "stall", "bytes": 0, "seconds": 2})"));
  std::atomic<bool> check_ended{false};
  std::atomic<bool> template_beside{false};
  std::atomic<bool> service_beside{false};
  // Polls the log every 50 ms. It stops once both overlaps have been seen or once the check has
  // ended, whichever comes first.
  std::thread watch([&] {
    while (!check_ended && !(template_beside && service_beside)) {
      bool list_pending = false;
      bool template_complete = false;
      bool service_answered = false;
      for (const auto& request : PublisherLog()) {
        // The list GET counts as pending only while its request is not complete. The template and
        // the service count only once answered.
        if (request.path == PathOf("tarvolin.xml") && request.method == "GET" && !request.complete()) list_pending = true;
        if (request.path == PathOf("main.xml") && request.complete()) template_complete = true;
        if (request.method == "POST" && request.path.find("CheckEbookList") != std::string::npos) service_answered = true;
      }
      // An overlap is latched the first time it is seen. Later polls, after the list has
      // completed, cannot clear it.
      if (list_pending && template_complete) template_beside = true;
      if (list_pending && service_answered) service_beside = true;
      ::Sleep(50);
    }
  });
  ReportWindow report;
  DWORD result = 1;
  testing::RunOnWorkerPumping([&] { result = CheckThreadProc(report.get()); });
  // Set before the join, so the watcher leaves its loop even if an overlap was never seen. The
  // flags below then fail instead of hanging.
  check_ended = true;
  watch.join();
  report.Pump();
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(DuePaths(), kTwoDue);
  EXPECT_TRUE(template_beside);
  EXPECT_TRUE(service_beside);
}

// The check runs on a window that has a parent. The succeeded notice is expected on the parent
// only.
TEST_F(CheckProcedureTest, SucceededNoticeGoesToTheParent) {
  WriteConfiguration();
  PublishLists();
  WriteInstalledList(kInstalledList);
  ReportWindow parent;
  ReportWindow child(parent.get());
  // Called directly on this thread with no status window registered, so no synchronous messages
  // need serving.
  CheckThreadProc(child.get());
  // Pump serves all windows of this thread, so the parent's posted command is delivered too.
  child.Pump();
  EXPECT_EQ(parent.commands, std::vector<WORD>{kCheckSucceededCommand});
  EXPECT_TRUE(child.commands.empty());
}

// A one-second TimeOut against a list that stalls for four seconds must end in a remote error.
TEST_F(CheckProcedureTest, StalledListServerTimesOut) {
  WriteConfiguration();
  WriteSetting(sections::kTarvolin, L"TimeOut", L"1");
  PublishLists();
  ASSERT_TRUE(SetFault(R"({"path": ")" + PathOf("tarvolin.xml") + R"(", "fault": "stall", "bytes": 0, "seconds": 4})"));
  // A description left from before. The failed check must clear it and the due list.
  CurrentDownLoadList().SetDescription(L"old");
  ReportWindow report;
  CheckThreadProc(report.get());

  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteError);
  EXPECT_EQ(CurrentDownLoadList().Count(), 0);
  EXPECT_EQ(CurrentDownLoadList().Description(), L"");
  // The failure text is the fixed message, a newline, then the list URL.
  EXPECT_TRUE(Contains(report.texts, L"error when download the list file.\n" + ListUrl()));
}

// The time-outs come from the server's configuration: a huge one means a long
// wait, never a product that overflows into giving up at once.
TEST_F(CheckProcedureTest, AHugeTimeOutWaitsForASlowList) {
  // Each case makes one time-out key huge. One case uses the plain list download; the other goes
  // through a mirror.
  struct Case {
    const wchar_t* key;
    bool through_mirrors;
  } cases[] = {{L"TimeOut", false}, {L"MultCheckTimeOut", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.key);
    // Each case starts from an empty publisher, and the book service is told to accept, so only
    // the slow list can decide the result.
    ASSERT_TRUE(testing::ResetPublisher());
    ASSERT_TRUE(testing::SetPostReply(
        R"({"path": "/DigitalLibrary/ajax.aspx", "status": 200, "body": "{\"result\":1}"})"));
    SetStatus(UpdateNone, nullptr);
    // Drops mirrors from an earlier case, so the plain case does not take the mirror path.
    ClearProbeResults();
    WriteConfiguration();
    // Times 100 this passes the largest 64-bit number and would turn negative.
    WriteSetting(sections::kTarvolin, c.key, L"92233720368547759");
    PublishLists();
    WriteInstalledList(kInstalledList);
    // Under the mirror case the slow file lives under m1/. The main list stays unstalled and
    // unused.
    const std::string slow = c.through_mirrors ? "m1/tarvolin.xml" : "tarvolin.xml";
    if (c.through_mirrors) {
      Publish(slow, kRemoteList);
      // No version and one mirror URL, so the check downloads from the mirror under
      // MultCheckTimeOut.
      SetProbeResults({L"", {UrlOf(slow)}});
    }
    // A one-second stall. With the overflowed product, the download would be given up at once and
    // the check would report an error.
    ASSERT_TRUE(SetFault(R"({"path": ")" + PathOf(slow) + R"(", "fault": "stall", "bytes": 0, "seconds": 1})"));

    CheckThreadProc(nullptr);
    EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
    EXPECT_EQ(DuePaths(), kTwoDue);
  }
}

// Two mirrors serve the same list at once. Only one download may survive as the cached list.
TEST_F(CheckProcedureTest, MirrorRaceKeepsExactlyOneList) {
  WriteConfiguration();
  Publish("m1/tarvolin.xml", kRemoteList);
  Publish("m2/tarvolin.xml", kRemoteList);
  WriteInstalledList(kInstalledList);
  const std::vector<std::wstring> mirrors = {UrlOf("m1/tarvolin.xml"), UrlOf("m2/tarvolin.xml")};
  // No probe version and two mirror URLs: the check races both.
  SetProbeResults({L"", mirrors});

  CheckThreadProc(nullptr);
  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
  // Mirrors are whole lists: no template is merged, so its files are not due.
  EXPECT_EQ(DuePaths(), kTwoDue);
  const std::wstring winner = MirrorWinner();
  EXPECT_TRUE(winner == mirrors[0] || winner == mirrors[1]) << winner;
  EXPECT_EQ(ListUrlBase(), winner.substr(0, winner.rfind(L'/')));
  // The mirror URLs are consumed by the check and empty afterwards.
  EXPECT_TRUE(MirrorUrls().empty());

  // The other mirror may still be on its way; once both were asked, its
  // file (and its part files) must go and the list stay.
  const std::wstring list_path = CachedListPath();
  // Counts files in the list's folder whose names start with the cached list's name, other than
  // the list and its ".xml" copy. It returns 0 when none match.
  auto leftovers = [&] {
    int count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((list_path + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return count;
    do {
      std::wstring name = found.cFileName;
      // The comparison yields a bool, which adds 0 or 1.
      count += name != FileNameOf(list_path) && name != FileNameOf(list_path) + L".xml";
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
  };
  // True once the publisher has logged a GET for each mirror. Before that the losing download may
  // not have started writing.
  auto both_asked = [&] {
    std::set<std::string> asked;
    for (const auto& request : PublisherLog())
      if (request.method == "GET") asked.insert(request.path);
    return asked.count(PathOf("m1/tarvolin.xml")) && asked.count(PathOf("m2/tarvolin.xml"));
  };
  int settled_polls = 0;
  // Up to 200 polls 100 ms apart, about 20 seconds. It stops after five polls in a row that found
  // both mirrors asked and no leftovers.
  for (int i = 0; i < 200 && settled_polls < 5; ++i) {
    // Any poll that is not settled resets the run to 0, so a part file appearing late is not
    // missed.
    settled_polls = both_asked() && leftovers() == 0 ? settled_polls + 1 : 0;
    ::Sleep(100);
  }
  EXPECT_EQ(settled_polls, 5) << "the losing mirror's file stayed";
  EXPECT_TRUE(FileExists(list_path));
}

// A template cut inside a tag fails the merge. It is fetched again, fails once more, and the check
// gives up with one message box.
TEST_F(CheckProcedureTest, DamagedTemplateIsFetchedAgainThenRefused) {
  WriteConfiguration();
  Publish("tarvolin.xml", kRemoteList);
  Publish("main.xml", "<update><file path=");
  DialogAnswerer boxes(L"book.exe", IDOK);
  ReportWindow report;
  CheckThreadProc(report.get());

  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteError);
  EXPECT_EQ(CurrentDownLoadList().Count(), 0);
  // One box for the whole check, though the merge ran twice.
  EXPECT_EQ(boxes.Seen().size(), 1u);
  EXPECT_TRUE(Contains(report.texts, L"error when download the list file.\n" + ListUrl()));
  // First merge (its question asked beside the first downloads), download
  // again, second merge: the service is asked twice, and the template is
  // fetched again after the first question and before the second.
  std::vector<std::string> order;
  // Reduces the publisher log to the order of service POSTs and template GETs. List GETs are left
  // out.
  for (const auto& request : PublisherLog()) {
    if (request.method == "POST") order.push_back("service");
    if (request.method == "GET" && request.path == PathOf("main.xml")) order.push_back("main");
  }
  ASSERT_EQ(std::count(order.begin(), order.end(), "service"), 2) << ::testing::PrintToString(order);
  // At least two template fetches: the first download and the refetch after the first merge
  // failed.
  EXPECT_GE(std::count(order.begin(), order.end(), "main"), 2) << ::testing::PrintToString(order);
  // The check ends on the second service question, after which nothing more is fetched.
  EXPECT_EQ(order.back(), "service") << ::testing::PrintToString(order);
  const auto first_question = std::find(order.begin(), order.end(), "service");
  // From the first service question onward, at least one template fetch must follow, which is the
  // refetch between the two merges.
  EXPECT_NE(std::find(first_question, order.end(), "main"), order.end()) << ::testing::PrintToString(order);
}

// Damaged, foreign or cut-off lists may fail the check or yield a short list. They must never
// produce a due path that the intact list lacks.
TEST_F(CheckProcedureTest, BrokenRemoteListsNeverInventFiles) {
  const std::string whole = kRemoteList;
  struct Case {
    const char* what;
    std::string list;
    // Fault JSON fragment added to the path's fault record, or null for a list served whole.
    const char* fault;  // applied to every request for the list
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2), nullptr},
      {"binary noise", std::string("\x00\xff<update>\x01\x02</upd", 17), nullptr},
      {"empty", "", nullptr},
      {"unknown root", "<files><file path=\"zz.dll\" ver=\"1\"/></files>", nullptr},
      {"connection dropped", whole, R"("fault": "drop_after", "bytes": 60)"},
      {"length promised but not sent", whole, R"("fault": "wrong_length", "bytes": 500)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testing::ResetPublisher());
    ASSERT_TRUE(testing::SetPostReply(
        R"({"path": "/DigitalLibrary/ajax.aspx", "status": 200, "body": "{\"result\":1}"})"));
    // A list of its own per case: a transfer given up by an earlier case may still be writing.
    const std::string list_name = "list" + std::to_string(&c - cases) + ".xml";
    WriteConfiguration(L"", list_name);
    // Sixty seconds is long enough for the wrong-length case to end by the connection closing
    // rather than by the time-out.
    WriteSetting(sections::kTarvolin, L"TimeOut", L"60");
    Publish(list_name, c.list);
    Publish("main.xml", kTemplateList);
    if (c.fault) {
      ASSERT_TRUE(SetFault(R"({"path": ")" + PathOf(list_name) + R"(", )" + c.fault + "}"));
    }
    WriteInstalledList(kInstalledList);
    SetStatus(UpdateNone, nullptr);
    DialogAnswerer boxes(L"book.exe", IDOK);
    CheckThreadProc(nullptr);

    const int status = CurrentStatus();
    // Either outcome is acceptable. A partly read list may still parse into records.
    EXPECT_TRUE(status == UpdateCheckRemoteError || status == UpdateCheckRemoteOk) << status;
    // Only a.dll and c.dll may be due. b.dll and anything from the unknown root would be invented.
    for (const auto& path : DuePaths()) EXPECT_TRUE(path == L"a.dll" || path == L"c.dll") << path;
    if (status == UpdateCheckRemoteError) {
      // On failure nothing is left to download.
      EXPECT_EQ(CurrentDownLoadList().Count(), 0);
    }
  }
}

// A list with one file path that leaves the download folder is refused whole.
// That is no book with nothing to update: the check fails as when no list
// came, with the same text, and the log names the record. Both ways a list
// reaches the parser: fetched, and the quick check's reuse of the last one.
TEST_F(CheckProcedureTest, AListWithAnEscapingRecordFailsAsAListThatDidNotCome) {
  // Replaces the five characters of "b.dll" with a path that climbs out of the download folder.
  // The other records stay valid.
  const std::string escaping = std::string(kRemoteList).replace(std::string(kRemoteList).find("b.dll"), 5,
                                                                "..\\outside.dll");
  // Once fetched from the publisher, and once read from the cached list under a quick check.
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick check" : "fetched");
    ASSERT_TRUE(testing::ResetPublisher());
    ASSERT_TRUE(testing::SetPostReply(
        R"({"path": "/DigitalLibrary/ajax.aspx", "status": 200, "body": "{\"result\":1}"})"));
    WriteConfiguration();
    // Points the log at a file in the configuration folder. It is deleted first so only this
    // case's entries are read.
    WriteSetting(sections::kTarvolin, L"Log", L"inst.log");
    ::DeleteFileW((config_ / L"inst.log").c_str());
    PublishLists(escaping);
    WriteInstalledList(kInstalledList);
    if (quick) {
      WriteSetting(sections::kTarvolin, L"QuickCheck", L"1");
      RunParameters().Set(L"runmode", L"checkforupdates");
      // The quick check reads the list from the stem plus ".xml", so the escaping list is placed
      // there.
      ASSERT_TRUE(WriteWholeFile(CachedListStem() + L".xml", escaping));
    }
    SetStatus(UpdateNone, nullptr);
    ReportWindow report;
    RegisterStatusWindow(report.get());
    testing::RunOnWorkerPumping([&] { CheckThreadProc(report.get()); });
    report.Pump();
    // Unregisters the report window before it is destroyed at the end of the iteration.
    ReleaseStatusWindows();

    EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteError);
    // The same two broadcasts as a failed download. There is no "nothing to update" outcome
    // between them.
    EXPECT_EQ(report.statuses, (std::vector<int>{UpdateCheckRemote, UpdateCheckRemoteError}));
    EXPECT_EQ(CurrentDownLoadList().Count(), 0);
    EXPECT_EQ(CurrentDownLoadList().Description(), L"");
    EXPECT_TRUE(Contains(report.texts, L"error when download the list file.\n" + ListUrl()));
    EXPECT_FALSE(Contains(report.texts, L"Find nothing to update."));
    const std::string log = ReadWholeFile(config_ / L"inst.log").value_or("");
    // The log line names the refused path in brackets after the reason.
    EXPECT_NE(log.find("leaves the download folder[..\\outside.dll]"), std::string::npos) << log;
  }
}

// With QuickCheck on and the checkforupdates run mode, the last downloaded list is parsed without
// asking any server.
TEST_F(CheckProcedureTest, QuickCheckReusesTheLastList) {
  WriteConfiguration();
  WriteSetting(sections::kTarvolin, L"QuickCheck", L"1");
  RunParameters().Set(L"runmode", L"checkforupdates");
  WriteInstalledList(kInstalledList);
  const std::wstring cached = CachedListStem() + L".xml";
  // The stem plus ".xml" is where a quick check looks for the previous list.
  ASSERT_TRUE(WriteWholeFile(cached, kRemoteList));
  ReportWindow report;

  CheckThreadProc(report.get());
  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
  EXPECT_EQ(DuePaths(), kTwoDue);
  EXPECT_TRUE(PublisherLog().empty()) << "a quick check asks no server";
  // The quick check reads the stem plus ".xml" and uses a ".xml" copy of it as the cached list, so
  // the path ends in ".xml.xml".
  EXPECT_EQ(CachedListPath(), cached + L".xml");
  EXPECT_TRUE(FileExists(cached + L".xml"));
}

// Which run modes and settings allow a quick check. A case downloads exactly when the quick check
// does not apply.
TEST_F(CheckProcedureTest, QuickCheckOnlyInCheckModes) {
  struct Case {
    const wchar_t* mode;
    const wchar_t* quick_check;
    const wchar_t* check_ver_number;
    bool downloads;
  } cases[] = {
      {L"checkforupdates", L"1", L"0", false}, {L"appenter", L"1", L"0", false},
      {L"appenternoprompt", L"yes", L"0", false}, {L"AppEnter", L"1", L"0", true},
      {L"mostsimple", L"1", L"0", true},        {L"checkforupdates", L"0", L"0", true},
      {L"checkforupdates", L"1", L"1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.mode) + " quick=" + testing::Narrow(c.quick_check) +
                 " probe=" + testing::Narrow(c.check_ver_number));
    ASSERT_TRUE(testing::ResetPublisher());
    ASSERT_TRUE(testing::SetPostReply(
        R"({"path": "/DigitalLibrary/ajax.aspx", "status": 200, "body": "{\"result\":1}"})"));
    WriteConfiguration();
    PublishLists();
    WriteSetting(sections::kTarvolin, L"QuickCheck", c.quick_check);
    WriteSetting(sections::kApplication, L"CheckVerNumber", c.check_ver_number);
    RunParameters().Set(L"runmode", c.mode);
    // Clears the list-file override and then removes both cached files. A quick check then finds
    // no list, so the "nothing to update" text shows it ran.
    SetListFileOverride(L"");
    ::DeleteFileW((CachedListStem() + L".xml").c_str());
    ::DeleteFileW((CachedListStem() + L".xml.xml").c_str());
    SetStatus(UpdateNone, nullptr);
    ReportWindow report;
    CheckThreadProc(report.get());
    EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
    // Any request on the publisher means the full check ran.
    EXPECT_EQ(!PublisherLog().empty(), c.downloads);
    // Without a cached list a quick check finds nothing and says so.
    EXPECT_EQ(Contains(report.texts, L"Find nothing to update."), !c.downloads);
  }
}

// An unusable or empty ListURL ends the check with a remote error. With a window and an empty
// address, the check offers to write a sample configuration.
TEST_F(CheckProcedureTest, UnusableListAddressStopsTheCheck) {
  // The base name that the empty-address message and its question name as the ini file.
  SetExeBaseName(L"bookupdater");
  struct Case {
    const wchar_t* list_url;
    bool with_window;
    int answer;  // to the sample question; 0: no question expected
    const wchar_t* text;
  } cases[] = {
      {L"abcd", true, 0, L"tarvolin.ini -> UPDATEINFO -> ListURL can't empty"},
      {L"", false, 0, L""},
      {L"", true, IDNO, L"can't to get [UNDATEINFO]-ListURL from bookupdater.ini"},
      {L"", true, IDYES, L"can't to get [UNDATEINFO]-ListURL from bookupdater.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Narrow(c.list_url) + (c.with_window ? " window" : " silent"));
    RunParameters().Clear();
    // The ini holds only this section, so nothing from an earlier case or configuration remains.
    config_.WriteIni(std::wstring(L"[UPDATEINFO]\r\nListURL=") + c.list_url + L"\r\n");
    SetStatus(UpdateNone, nullptr);
    // When no question is expected it answers IDNO anyway, and the size check below then requires
    // that no box was seen.
    DialogAnswerer question(L"Tarvolin", c.answer ? c.answer : IDNO);
    ReportWindow report;
    CheckThreadProc(c.with_window ? report.get() : nullptr);

    EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteError);
    // An empty text marks the silent case, where no window receives texts.
    if (*c.text) {
      EXPECT_TRUE(Contains(report.texts, c.text));
    }
    ASSERT_EQ(question.Seen().size(), c.answer ? 1u : 0u);
    if (c.answer) {
      EXPECT_EQ(question.Seen()[0].text,
                L"can't to get [UNDATEINFO]-ListURL from bookupdater.ini\nMake a sample?");
    }
    const std::wstring after = ReadSetting(sections::kUpdateInfo, L"ListURL");
    // Yes rewrites the settings with a sample: a list address ending in /update/tarvolinen.xml,
    // QuickCheck off, and a demo application and name.
    if (c.answer == IDYES) {
      EXPECT_TRUE(after.ends_with(L"/update/tarvolinen.xml")) << after;
      EXPECT_EQ(ReadSetting(sections::kTarvolin, L"QuickCheck"), L"0");
      EXPECT_EQ(ReadSetting(sections::kApplication, L"Application"), L"demo.exe");
      EXPECT_EQ(ReadSetting(sections::kApplication, L"Name"), L"Tarvolin demo");
    } else {
      // No sample is written otherwise: ListURL stays as the case set it, empty or "abcd".
      EXPECT_EQ(after, c.list_url);
    }
  }
}

// Process-wide status decides whether a second check runs. Success is kept as it is; a later
// failed download turns it into a check error.
TEST_F(CheckProcedureTest, SecondCheckKeepsSuccessOnly) {
  WriteConfiguration();
  PublishLists();
  WriteInstalledList(kInstalledList);
  CheckThreadProc(nullptr);
  ASSERT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
  ASSERT_TRUE(testing::ResetPublisher());

  // The status is still UpdateCheckRemoteOk, so the check returns at once. The cleared publisher
  // log proves no request went out.
  CheckThreadProc(nullptr);
  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
  EXPECT_EQ(DuePaths(), kTwoDue);
  EXPECT_TRUE(PublisherLog().empty()) << "one check per process";

  // Any status other than success makes the next call fail without a download, and the due list
  // and description are emptied.
  SetStatus(UpdateDownloadError, nullptr);
  CheckThreadProc(nullptr);
  EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteError);
  EXPECT_EQ(CurrentDownLoadList().Count(), 0);
  EXPECT_EQ(CurrentDownLoadList().Description(), L"");
  EXPECT_TRUE(PublisherLog().empty());
}

// The update window's file list as the check drives it.
class FakeFileList : public CheckFileListView {
 public:
  explicit FakeFileList(HWND window) : window_(window) {}
  HWND Window() const override { return window_; }
  void ClearFiles() override { calls.push_back(L"clear"); }
  void AddFile(const std::wstring& path, int image_index) override {
    // The entry is "add", the path and the image index, separated by spaces.
    calls.push_back(L"add " + path + L" " + std::to_wstring(image_index));
  }
  void RefreshState() override { calls.push_back(L"refresh"); }
  void HideFiles() override { calls.push_back(L"hide"); }
  std::vector<std::wstring> calls;

 private:
  HWND window_;
};

// Due files are added with image index 4 between a clear and a refresh. When nothing is due, the
// list is cleared, refreshed and hidden.
TEST_F(CheckProcedureTest, UpdateWindowListsTheDueFiles) {
  struct Case {
    const char* installed;
    std::vector<std::wstring> calls;
  } cases[] = {
      {R"(<update><file path="b.dll" ver="0.9"/><file path="zu\agent.dll" ver="1"/><file path="book.cfg" ver="3"/></update>)",
       {L"clear", L"add a.dll 4", L"add b.dll 4", L"add c.dll 4", L"refresh"}},
      {R"(<update><file path="a.dll" ver="2.0"/><file path="b.dll" ver="1.0"/><file path="c.dll" ver="1.1"/>)"
       R"(<file path="zu\agent.dll" ver="1"/><file path="book.cfg" ver="3"/><description>New release</description></update>)",
       {L"clear", L"refresh", L"hide"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls.size());
    ASSERT_TRUE(testing::ResetPublisher());
    ASSERT_TRUE(testing::SetPostReply(
        R"({"path": "/DigitalLibrary/ajax.aspx", "status": 200, "body": "{\"result\":1}"})"));
    WriteConfiguration();
    PublishLists();
    WriteInstalledList(c.installed);
    SetStatus(UpdateNone, nullptr);
    ReportWindow window;
    FakeFileList files(window.get());
    // No report window. The file list's window takes the notices instead, and both succeeded and
    // ended arrive there in that order.
    CheckThreadProc(nullptr, &files);
    window.Pump();
    EXPECT_EQ(CurrentStatus(), UpdateCheckRemoteOk);
    EXPECT_EQ(files.calls, c.calls);
    // The window stands in for the report window too: both notices reach it.
    EXPECT_EQ(window.commands, (std::vector<WORD>{kCheckSucceededCommand, kCheckEndedCommand}));
  }
}

}  // namespace
}  // namespace tarvolin
