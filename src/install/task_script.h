// Upgrade tasks: the XML task scripts an update may carry and the task strings
// of the update list. Everything runs on the calling thread, one action after
// the other; a waiting action blocks it until the started program has ended.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolin {

// Loads the task script at `path` (a local file) and runs its document
// element. False, with a log line, when the file is missing or is not XML;
// nothing has run then. Initialises COM on the thread when nobody has.
//
// The elements: run, ren/rename, kill, path, del, shortcut, ini (names
// compared exactly); an element of any other name is a container whose child
// elements run in document order. Status lines go to `report_window` (may be
// null) and to the log; an action that lacks what it needs is skipped with a
// log line.
//
// Each script (nested ones too) is read once; `may_obey`, when given, judges
// those bytes before anything of them is parsed or run (the copy stage holds
// them to the digest of the script's record), and a script it refuses is not
// run, with a log line. Without it every script is obeyed.
//
// `may_start`, when given, judges every program a task starts, through a
// handle held on it from the check until the program has started (the copy
// stage holds it to the digest its record promises); a program it refuses is
// not started. Without it every program starts.
using TaskScriptCheck = std::function<bool(const std::wstring& path, std::string_view bytes)>;
using TaskProgramCheck = std::function<bool(const std::wstring& path, HANDLE file)>;
bool RunTaskScript(const std::wstring& path, HWND report_window, const TaskScriptCheck& may_obey = {},
                   const TaskProgramCheck& may_start = {});

// One task string of the list ("file9parameters9wait9key"): announces
// "Run[file][parameters][wait|nowait]" and starts the file through the shell,
// waiting for it when the wait text asks. True when the file was started.
bool RunTaskString(const std::wstring& task, HWND report_window, const TaskProgramCheck& may_start = {});

// Every task string, in the order given (the download list keeps them in the
// order they are to run).
void RunTasks(const std::vector<std::wstring>& tasks, HWND report_window, const TaskProgramCheck& may_start = {});

// Ends every other process whose image path is `path` or lies inside it, by
// whole path parts in any letter case (common/path_rules.h): each of its visible top-level windows is asked to end the
// session (100 ms), then sent WM_CLOSE and WM_QUIT, and the process is given
// 5,000 ms before it is terminated. A window that refuses keeps its process
// running. A process without a visible window cannot be asked and is
// terminated at once. This process is never touched. Number of processes found.
int KillProcessesByPath(const std::wstring& path);

}  // namespace tarvolin
