#include "pipeline/status_programs.h"

#include "common/process_state.h"
#include "config/settings.h"
#include "install/run_file.h"
#include "status/status_rules.h"

namespace tarvolin {

void StatusProgramStarter::OnStatus(int status, HWND report_window) {
  // Programs of the book's settings run as the reader: the elevated copy
  // starts none, and the run that waits for it starts those of the end.
  if (ElevatedRun()) return;
  StatusPrograms programs = StatusProgramsFor(status, ReadSetting);
  if (!programs.start.empty()) RunFile(programs.start, L"", L"", false, report_window);
  if (!programs.start_and_wait.empty()) RunFile(programs.start_and_wait, L"", L"", true, report_window);
}

}  // namespace tarvolin
