// The one reset of the process-wide values: whatever a test changed, the next
// one starts as a fresh process does.
#include "common/process_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/log.h"
#include "config/prompts.h"
#include "config/translation_loader.h"
#include "download/transfer_registry.h"
#include "install/rights_list.h"
#include "pipeline/download_list.h"
#include "pipeline/scheduler.h"
#include "pipeline/scheduler_state.h"
#include "status/host_control.h"
#include "status/status_windows.h"
#include "status/update_status.h"
#include "updatelist/list_cache_name.h"
#include "updatelist/list_retrieval.h"
#include "updatelist/remote_version.h"
#include "updatelist/update_list.h"

namespace tarvolin {
namespace {

std::wstring Flag(bool on) { return on ? L"on" : L"off"; }
std::wstring Number(long long value) { return std::to_wstring(value); }
std::wstring Joined(const std::vector<std::wstring>& parts) {
  std::wstring text;
  for (const auto& part : parts) text += part + L"|";
  return text;
}

void IgnoreLine(const std::wstring&) {}

constexpr wchar_t kSessionKind[] = L"reset test";

// Whether a session of kSessionKind is kept; asking never keeps one.
bool SessionKept() {
  bool opened = false;
  InternetSessions().Find(kSessionKind, L"", [&] {
    opened = true;
    return unique_hinternet();
  });
  return !opened;
}

// One process-wide value: how to read it, and how a test might change it.
struct Value {
  const char* name;
  std::function<std::wstring()> read;
  std::function<void()> change;
};

class ProcessStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = ::CreateWindowExW(0, L"STATIC", L"status window", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    ReleaseStatusWindows();
    if (window_) ::DestroyWindow(window_);
  }

  std::vector<Value> Values() const {
    HWND window = window_;
    return {
        {"run parameters", [] { return RunParameters().Find(L"runmode").value_or(L"<none>"); },
         [] { RunParameters().Set(L"runmode", L"appenter"); }},
        {"host window", [] { return Number(reinterpret_cast<long long>(HostWindow())); },
         [] { SetHostWindow(::GetDesktopWindow()); }},
        {"elevated run", [] { return Flag(ElevatedRun()); }, [] { SetElevatedRun(!ElevatedRun()); }},
        {"executable name", [] { return ExeBaseName(); }, [] { SetExeBaseName(L"changed"); }},
        {"connection attempts", [] { return Number(ConnectTryCount()); },
         [] { SetConnectTryCount(ConnectTryCount() + 4); }},
        {"quit", [] { return Flag(QuitRequested()); }, [] { SetQuitRequested(!QuitRequested()); }},
        {"full update",
         [] {
           const bool free = TryBeginFullUpdate();
           if (free) EndFullUpdate();
           return Flag(free);
         },
         [] { TryBeginFullUpdate(); }},
        {"machine ids", [] { return MachineID() + L"/" + OldMachineID(); },
         [] { SetMachineIds(L"111111111", L"222222222"); }},
        {"sealed configuration", [] { return Flag(SealedConfiguration() != nullptr); },
         [] { SealConfiguration(std::make_shared<const IniText>(IniText::FromText(L"[APPLICATION]\r\n"))); }},
        {"configuration folder", [] { return StoredConfigurationFolder(); },
         [] { StoreConfigurationFolder(L"C:\\changed\\"); }},
        {"Internet sessions", [] { return Flag(SessionKept()); },
         [] {
           InternetSessions().Find(kSessionKind, L"", [] {
             return unique_hinternet(::InternetOpenW(kSessionKind, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
           });
         }},
        // Reading takes the next number, so it reads the same only when the count started afresh.
        {"agent numbers", [] { return Number(NextTransferAgentNumber()) + L"/" + Number(NextSizeQueryAgentNumber()); },
         [] {
           for (int i = 0; i < 5; ++i) {
             NextTransferAgentNumber();
             NextSizeQueryAgentNumber();
           }
         }},
        {"prompt handler", [] { return Flag(static_cast<bool>(PromptHandlerOfProcess())); },
         [] { SetPromptHandler([](const Prompt&) { return IDOK; }); }},
        {"translation table", [] { return Translate(L"MAIN", L"Download"); },
         [] { ProcessTranslationTable().Set(L"MAIN", L"Download", L"Herunterladen"); }},
        {"log sink", [] { return Flag(ProcessLog().sink.load() != nullptr); },
         [] { ProcessLog().sink = &IgnoreLine; }},
        {"update status", [] { return Number(CurrentStatus()); }, [] { SetStatus(UpdateCopy, nullptr); }},
        {"records to update", [] { return Number(RecordsToUpdate()); },
         [] { SetRecordsToUpdate(RecordsToUpdate() + 5); }},
        {"status windows", [window] { return Flag(IsStatusWindow(window)); },
         [window] { RegisterStatusWindow(window); }},
        {"host exit request",
         [] {
           const HostExitRequest& request = RememberedHostExitRequest();
           return Number(reinterpret_cast<long long>(request.window.load())) + L"/" + Flag(request.armed);
         },
         [] {
           RememberedHostExitRequest().window = ::GetDesktopWindow();
           RememberedHostExitRequest().armed = true;
         }},
        {"list address base", [] { return ListUrlBase(); },
         [] { SetListUrlBase(L"http://lists.example/book/tarvolin.xml"); }},
        {"remote version", [] { return RemoteVersionLabel(); }, [] { SetRemoteVersionLabel(L"9.9"); }},
        {"list file override", [] { return UpdateListValues().list_file_override.Get(); },
         [] { SetListFileOverride(L"C:\\elsewhere\\list.xml"); }},
        {"file address pattern", [] { return FileUrlTemplate(); }, [] { SetFileUrlTemplate(L"{filename}"); }},
        {"probe results", [] { return ProbeVersion() + L"/" + Joined(MirrorUrls()); },
         [] { SetProbeResults(ProbeReply{L"7", {L"http://mirror.example/list.xml"}}); }},
        {"mirror winner", [] { return MirrorWinner(); },
         [] {
           std::lock_guard<std::mutex> hold(ListRetrievalValues().guard);
           ListRetrievalValues().mirror_winner = L"http://mirror.example/list.xml";
         }},
        {"book service", [] { return BookServiceBase(); }, [] { SetBookServiceBase(L"http://service.example"); }},
        {"retrieval states", [] { return Number(ListFetchState()) + L"/" + Number(ProbeState()); },
         [] {
           ListRetrievalValues().list_fetch_state = kRetrievalFailed;
           ListRetrievalValues().probe_state = kRetrievalSucceeded;
         }},
        {"rights list", [] { return Joined(RightsList().Paths()); }, [] { RightsList().Add(L"C:\\book\\a.dll"); }},
        {"download list",
         [] {
           const DownLoadList& list = CurrentDownLoadList();
           return Number(list.Count()) + L"/" + list.Description() + L"/" + Joined(list.Tasks());
         },
         [] {
           CurrentDownLoadList().SetRecords({{.path = L"a.dll", .version = L"2"}});
           CurrentDownLoadList().SetDescription(L"what is new");
           CurrentDownLoadList().SetTasks({L"task"});
         }},
        {"download pass", [] { return Number(FailedDownloadCount()) + L"/" + Number(SchedulerValues().done); },
         [] {
           std::lock_guard<std::mutex> hold(SchedulerValues().failed_guard);
           SchedulerValues().failed.push_back(0);
           SchedulerValues().done = 3;
         }},
    };
  }

  HWND window_ = nullptr;
};

TEST_F(ProcessStateTest, TheResetGivesEveryValueBackAsAFreshProcessHasIt) {
  const std::vector<Value> values = Values();
  std::vector<std::wstring> fresh;
  for (const Value& value : values) fresh.push_back(value.read());
  for (const Value& value : values) value.change();
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_NE(values[i].read(), fresh[i]) << values[i].name << ": the change did not take";

  ResetProcessStateForTests();
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i].read(), fresh[i]) << values[i].name;
}

// A helper thread of an earlier test that is still fetching must never act on
// a later one's values: its attempt is over, and no new transfer takes its id.
TEST_F(ProcessStateTest, WhatAnEarlierTestLeftRunningCanNeverActAgain) {
  RetrievalValues& retrieval = ListRetrievalValues();
  const unsigned probe = retrieval.probe_attempt;
  const unsigned fetch = retrieval.list_fetch_attempt;
  const unsigned race = retrieval.mirror_race;
  const long transfer = TransferRegistry::Instance().NextTransferId();

  ResetProcessStateForTests();
  EXPECT_NE(retrieval.probe_attempt, probe);
  EXPECT_NE(retrieval.list_fetch_attempt, fetch);
  EXPECT_NE(retrieval.mirror_race, race);
  EXPECT_GT(TransferRegistry::Instance().NextTransferId(), transfer);
}

}  // namespace
}  // namespace tarvolin
