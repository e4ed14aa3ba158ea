// The owner of every process-wide value (common/process_state.h declares them
// and tells where each subsystem's type lives). It sits in the top layer so it
// may see every one of those types.
#include "common/process_state.h"

#include <atomic>
#include <chrono>
#include <functional>

#include "common/guarded.h"
#include "common/named_lock_table.h"
#include "common/window_texts.h"
#include "config/log.h"
#include "config/prompts.h"
#include "config/translation_table.h"
#include "download/transfer_registry.h"
#include "install/rights_list.h"
#include "pipeline/download_list.h"
#include "pipeline/scheduler_state.h"
#include "status/host_control.h"
#include "status/status_window_registry.h"
#include "status/update_status.h"
#include "updatelist/list_values.h"

namespace tarvolin {
namespace {

constexpr int kDefaultConnectTryCount = 3;
// A kept transfer thread that waits this long for a task ends.
constexpr std::chrono::seconds kTransferThreadIdleLife{10};

struct ProcessState {
  ProcessState() { SetIds(kUnknownMachineId, kUnknownMachineId); }
  void SetIds(const std::wstring& current, const std::wstring& previous) {
    machine_id.Set(current);
    old_machine_id.Set(previous);
  }

  // common
  RunParameterTable run_parameters;
  std::atomic<HWND> host_window{nullptr};
  std::atomic<bool> elevated_run{false};
  std::atomic<int> connect_try_count{kDefaultConnectTryCount};
  std::atomic<bool> quit_requested{false};
  std::atomic<bool> full_update_busy{false};
  Guarded<std::wstring> exe_base_name;
  Guarded<std::wstring> configuration_folder;
  Guarded<std::wstring> machine_id;
  Guarded<std::wstring> old_machine_id;
  Guarded<std::shared_ptr<const IniText>> sealed_configuration;
  ThreadPool transfer_threads{kTransferThreadIdleLife};
  NamedLockTable named_locks;
  ParkedTextTable parked_window_texts;
  InternetSessionTable internet_sessions;
  std::atomic<long> transfer_agents{0};
  std::atomic<long> size_query_agents{0};
  // config
  CLanguage translation_table;
  LogState log;
  Guarded<std::function<int(const Prompt&)>> prompt_handler;
  // status
  UpdateStatusState update_status;
  StatusWindowRegistry status_windows;
  HostExitRequest host_exit_request;
  // download
  TransferRegistry transfer_registry;
  // updatelist
  ListValues list_values;
  RetrievalValues retrieval_values;
  // install
  PathList rights_list;
  // pipeline
  DownLoadList download_list;
  SchedulerState scheduler;
  std::mutex parked_record_guard;
};

ProcessState& State() {
  // Never destroyed: threads may still use it while the process ends.
  static ProcessState* state = new ProcessState;
  return *state;
}

void ResetCommonValues(ProcessState& state) {
  state.run_parameters.Clear();
  state.host_window = nullptr;
  state.elevated_run = false;
  state.connect_try_count = kDefaultConnectTryCount;
  state.quit_requested = false;
  state.full_update_busy = false;
  state.exe_base_name.Set(L"");
  state.configuration_folder.Set(L"");
  state.SetIds(kUnknownMachineId, kUnknownMachineId);
  state.sealed_configuration.Set(nullptr);
  state.internet_sessions.Clear();
  state.transfer_agents = 0;
  state.size_query_agents = 0;
}

void ResetConfigValues(ProcessState& state) {
  state.translation_table.Clear();
  state.prompt_handler.Set(nullptr);
  state.log.sink = nullptr;
  state.log.reported_refusal.Set(L"");
}

void ResetStatusValues(ProcessState& state) {
  state.update_status.status = UpdateNone;
  state.update_status.records_to_update = 0;
  state.status_windows.ReleaseAll();
  state.host_exit_request.window = nullptr;
  state.host_exit_request.armed = false;
}

void ResetListValues(ProcessState& state) {
  state.list_values.list_url_base.Set(L"");
  state.list_values.remote_version_label.Set(L"");
  state.list_values.list_file_override.Set(L"");
  state.list_values.file_url_template.Set(kDefaultFileUrlTemplate);

  RetrievalValues& retrieval = state.retrieval_values;
  std::lock_guard<std::mutex> attempts(retrieval.attempts);
  std::lock_guard<std::mutex> hold(retrieval.guard);
  retrieval.mirror_urls.clear();
  retrieval.mirror_winner.clear();
  retrieval.book_service_base = endpoints::kBookServer;
  retrieval.mirror_pending = 0;
  retrieval.list_fetch_state = kRetrievalRunning;
  retrieval.probe_state = kRetrievalRunning;
  ++retrieval.probe_attempt;
  ++retrieval.list_fetch_attempt;
  ++retrieval.mirror_race;
}

void ResetPipelineValues(ProcessState& state) {
  state.rights_list.Clear();
  state.download_list.Restore({});
  SchedulerState& scheduler = state.scheduler;
  scheduler.window = nullptr;
  scheduler.done = 0;
  scheduler.running = 0;
  std::lock_guard<std::mutex> hold(scheduler.failed_guard);
  scheduler.failed.clear();
}

}  // namespace

RunParameterTable& RunParameters() { return State().run_parameters; }

ThreadPool& TransferThreads() { return State().transfer_threads; }

HWND HostWindow() { return State().host_window.load(); }
void SetHostWindow(HWND window) { State().host_window = window; }

bool ElevatedRun() { return State().elevated_run.load(); }
void SetElevatedRun(bool elevated) { State().elevated_run = elevated; }

std::wstring ExeBaseName() { return State().exe_base_name.Get(); }
void SetExeBaseName(const std::wstring& name) { State().exe_base_name.Set(name); }

int ConnectTryCount() { return State().connect_try_count.load(); }
void SetConnectTryCount(int count) { State().connect_try_count = count; }

bool QuitRequested() { return State().quit_requested.load(); }
void SetQuitRequested(bool quit) { State().quit_requested = quit; }

bool TryBeginFullUpdate() { return !State().full_update_busy.exchange(true); }
void EndFullUpdate() { State().full_update_busy = false; }

std::wstring MachineID() { return State().machine_id.Get(); }
std::wstring OldMachineID() { return State().old_machine_id.Get(); }
void SetMachineIds(const std::wstring& current, const std::wstring& previous) { State().SetIds(current, previous); }

std::shared_ptr<const IniText> SealedConfiguration() { return State().sealed_configuration.Get(); }
void SealConfiguration(std::shared_ptr<const IniText> configuration) {
  State().sealed_configuration.Set(std::move(configuration));
}

std::wstring StoredConfigurationFolder() { return State().configuration_folder.Get(); }
void StoreConfigurationFolder(const std::wstring& folder) { State().configuration_folder.Set(folder); }

NamedLockTable& NamedLocks() { return State().named_locks; }
ParkedTextTable& ParkedWindowTexts() { return State().parked_window_texts; }

InternetSessionTable& InternetSessions() { return State().internet_sessions; }
long NextTransferAgentNumber() { return ++State().transfer_agents; }
long NextSizeQueryAgentNumber() { return ++State().size_query_agents; }

CLanguage& ProcessTranslationTable() { return State().translation_table; }
LogState& ProcessLog() { return State().log; }

std::function<int(const Prompt&)> PromptHandlerOfProcess() { return State().prompt_handler.Get(); }
void SetPromptHandlerOfProcess(std::function<int(const Prompt&)> handler) {
  State().prompt_handler.Set(std::move(handler));
}

UpdateStatusState& UpdateStatus() { return State().update_status; }
StatusWindowRegistry& StatusWindows() { return State().status_windows; }
HostExitRequest& RememberedHostExitRequest() { return State().host_exit_request; }

TransferRegistry& ProcessTransferRegistry() { return State().transfer_registry; }

ListValues& UpdateListValues() { return State().list_values; }
RetrievalValues& ListRetrievalValues() { return State().retrieval_values; }

PathList& RightsList() { return State().rights_list; }

DownLoadList& CurrentDownLoadList() { return State().download_list; }
SchedulerState& SchedulerValues() { return State().scheduler; }
std::mutex& ParkedRecordGuard() { return State().parked_record_guard; }

void ResetProcessStateForTests() {
  ProcessState& state = State();
  ResetCommonValues(state);
  ResetConfigValues(state);
  ResetStatusValues(state);
  ResetListValues(state);
  ResetPipelineValues(state);
}

}  // namespace tarvolin
