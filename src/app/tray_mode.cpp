#include "app/tray_mode.h"

#include "app/elevation.h"
#include "pipeline/update_sequence.h"
#include "ui/updater_icon_window.h"

namespace tarvolin {

void RunUpdaterIconWindow() {
  CDlgUpdaterIcon::Procedures procedures = CDlgUpdaterIcon::RealProcedures();
  // The same run as the other modes'; files that need administrator rights
  // are placed by an elevated copy this window waits for, and the window then
  // goes on as after any update.
  procedures.update = [](HWND window, const StopSignal& stop) {
    if (RunUpdateSequence(window, [&stop] { return stop.Requested(); }) == SequenceEnd::kNeedsAdministrator)
      ContinueAsAdministrator();
  };
  CDlgUpdaterIcon window(std::move(procedures));
  window.DoModal(nullptr);
}

}  // namespace tarvolin
