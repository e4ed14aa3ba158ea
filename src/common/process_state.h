// Everything the program keeps for the whole process, in one list. Start here
// to find where a subsystem's state lives.
//
// Ownership. This header only declares; app/process_state.cpp owns every
// object below, one of each, made on first use and never destroyed (a helper
// thread given up at exit may still touch it). It lives in the top layer
// because it alone may include every subsystem's state type; the types stay
// in their subsystem's folder and are only named here, so a lower layer calls
// the accessor it needs without seeing the layers above it. Nothing else in
// the program is global: a new process-wide value is added here, its type
// beside the code that uses it, and its fresh state in
// ResetProcessStateForTests().
//
// The tour, by layer (the type of each value, and who reads and writes it):
//   common     RunParameters (run_parameters.h): the command line, run mode,
//              configuration value cache, list settings; the host window, the
//              elevated run, the executable's name, the connection attempts,
//              the quit flag, the full-update flag, the machine identities,
//              the sealed configuration and the configuration folder (values
//              below); the named locks' slots (named_lock_table.h, used by
//              named_lock.cpp); the texts parked for a window message
//              (window_texts.h); the kept transfer threads (thread_pool.h); the
//              run's Internet sessions (internet_sessions.h, used by
//              download/internet_session.cpp) and the numbers of the agent names.
//   config     the translation table CLanguage (translation_table.h, filled
//              and read by translation_loader.cpp); the log's sink and its
//              reported refusal (LogState, log.h); the handler that answers
//              the questions to the reader (prompts.h).
//   status     the run's status, due-record count and observers
//              (UpdateStatusState, update_status.h); the status windows
//              (StatusWindowRegistry, status_window_registry.h, used by
//              status_windows.cpp); the host's exit request (HostExitRequest,
//              host_control.h).
//   download   the counters of every transfer (TransferRegistry,
//              transfer_registry.h).
//   updatelist the list address base, the probe's version, the list file
//              override and the file address pattern (ListValues,
//              list_values.h); the retrieval threads' shared values
//              (RetrievalValues, list_values.h, used by list_retrieval.cpp).
//   install    the paths that need administrator rights (PathList,
//              rights_list.h).
//   pipeline   the current update's records (DownLoadList, download_list.h);
//              the download pass (SchedulerState, scheduler_state.h, used by
//              scheduler.cpp); the lock of the parked-files record
//              (parked_files.cpp).
//   host, ui, app keep no process-wide state of their own: their windows and
//              workers own what they hold.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/ini_text.h"
#include "common/internet_sessions.h"
#include "common/run_parameters.h"
#include "common/thread_pool.h"

namespace tarvolin {

class NamedLockTable;
struct ParkedTextTable;
struct Prompt;
class CLanguage;
struct LogState;
struct UpdateStatusState;
class StatusWindowRegistry;
struct HostExitRequest;
class TransferRegistry;
struct ListValues;
struct RetrievalValues;
class PathList;
class DownLoadList;
struct SchedulerState;

// --- common ---

// Named values shared by all subsystems; keys compare case-sensitively.
RunParameterTable& RunParameters();

// The host program's window from the command line (null when none).
HWND HostWindow();
void SetHostWindow(HWND window);

// True in the elevated relaunch ("___runas_admin___" on the command line).
bool ElevatedRun();
void SetElevatedRun(bool elevated);

// The executable's own file name without folder and extension.
std::wstring ExeBaseName();
void SetExeBaseName(const std::wstring& name);

// Connection attempt limit of the transfers, read once at start-up.
int ConnectTryCount();
void SetConnectTryCount(int count);

// Set when the reader chose to quit (or the host window went): workers stop
// at their next stage and no later window waits on it.
bool QuitRequested();
void SetQuitRequested(bool quit);

// The host window's full update runs once per process at a time: true when
// this caller may start it, and then EndFullUpdate() must follow.
bool TryBeginFullUpdate();
void EndFullUpdate();

// The machine's current and previous identity codes, computed once at start-up;
// "000000000" until then and whenever they cannot be read.
inline constexpr wchar_t kUnknownMachineId[] = L"000000000";
std::wstring MachineID();
std::wstring OldMachineID();
void SetMachineIds(const std::wstring& current, const std::wstring& previous);

// The configuration as checked once and held in memory: when there is one, the
// settings layer reads tarvolin.ini from it, never from the file again. Null
// until a run seals its configuration.
std::shared_ptr<const IniText> SealedConfiguration();
void SealConfiguration(std::shared_ptr<const IniText> configuration);

// Storage behind ConfigurationFolder()/SetConfigurationFolder() of the settings layer.
std::wstring StoredConfigurationFolder();
void StoreConfigurationFolder(const std::wstring& folder);

// The threads that downloads run on: files of a pass and blocks of a file
// are tasks on threads that are kept for the next one.
ThreadPool& TransferThreads();

// The slots of the named locks, one per lock id.
NamedLockTable& NamedLocks();

// The run's Internet sessions, kept from their first use to the end of the run.
InternetSessionTable& InternetSessions();

// The numbers in the agent names of transfers ("down1", "down2", ...) and of
// size queries ("querysize1", ...): each counts on for the whole process.
long NextTransferAgentNumber();
long NextSizeQueryAgentNumber();

// The texts parked for a window message of this process.
ParkedTextTable& ParkedWindowTexts();

// --- config ---

// The one translation table. Empty until start-up loads it.
CLanguage& ProcessTranslationTable();

// The log's sink and what it has said once.
LogState& ProcessLog();

// Who answers the program's questions to the reader (config/prompts.h):
// empty until a caller replaces the real message box.
std::function<int(const Prompt&)> PromptHandlerOfProcess();
void SetPromptHandlerOfProcess(std::function<int(const Prompt&)> handler);

// --- status ---

// The run's status, its due-record count and the status observers.
UpdateStatusState& UpdateStatus();

// The windows that receive the status messages.
StatusWindowRegistry& StatusWindows();

// Whether the host asked to end the run with its window.
HostExitRequest& RememberedHostExitRequest();

// --- download ---

// The counters of every transfer, by kind and transfer id.
TransferRegistry& ProcessTransferRegistry();

// --- updatelist ---

// ListUrlBase, the probe's version, the list file override and FileUrlTemplate.
ListValues& UpdateListValues();

// MirrorUrls, MirrorWinner, the probe's and the download's states and attempts.
RetrievalValues& ListRetrievalValues();

// --- install ---

// The paths that need administrator rights.
PathList& RightsList();

// --- pipeline ---

// The current update's records, description and tasks.
DownLoadList& CurrentDownLoadList();

// The download pass: its window, counts and failed records.
SchedulerState& SchedulerValues();

// Serialises the read-change-write of the parked-files record.
std::mutex& ParkedRecordGuard();

// --- tests ---

// Puts every value above back as a fresh process has it, so each test starts
// alike whatever ran before it; the test programs call it before every test.
// The Internet sessions are forgotten (one still held stays open until let
// go). Kept as they are: the transfer threads, the named locks' slots, the parked
// texts and the status observers (each held by a scope that is still
// running, or a cache of system objects that no test sees), and the transfer
// registry (keyed by transfer ids that are never handed out twice).
// Attempts of the list retrieval are given up, not restarted, so a helper
// thread left over from an earlier test can never act again.
void ResetProcessStateForTests();

}  // namespace tarvolin
