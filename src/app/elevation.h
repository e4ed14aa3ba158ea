// Relaunching elevated when files need administrator rights, and resuming
// from the download list the relaunching process handed over.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/unique_handle.h"

namespace tarvolin {

inline constexpr wchar_t kRunAsAdminKey[] = L"runasadmin";

// The hand-over file of the current list: cached list stem + ".lst".
std::wstring HandOverFilePath();
// The parameters of the elevated copy: the cleaned command line plus the marker.
std::wstring ElevatedParameters(const std::wstring& command_line);

// What starting the elevated copy gave: 0 and its process, or the system
// error (ERROR_CANCELLED when the reader refused the prompt).
struct ElevatedStart {
  unsigned long error = 0;
  unique_handle process;
};

// Starts `program` with `parameters` in `folder` through the shell's "runas" verb.
ElevatedStart StartThroughRunAs(const std::wstring& program, const std::wstring& parameters,
                                const std::wstring& folder);
using ElevatedStarter =
    std::function<ElevatedStart(const std::wstring& program, const std::wstring& parameters, const std::wstring& folder)>;

// Starts this program again with administrator rights and waits for that copy
// to end, delivering the messages sent to this thread meanwhile. With
// save_list the current download list is written to the hand-over file first.
// The elevated copy's exit code; nothing when the reader refused or the start
// failed (the hand-over file is removed again and a line is logged): nobody
// carried this run on.
//
// The elevated copy only places files. Whatever comes after it (the e-book,
// event programs of the end, the window's next steps) is done by the caller,
// as the reader.
std::optional<unsigned long> RelaunchElevated(bool save_list, const ElevatedStarter& start = StartThroughRunAs);

// The update's copy moved to an elevated copy: relaunches with the download
// list, waits, and takes the copy's outcome (UpdateCopyOk or UpdateCopyError)
// over as this run's status. False when no elevated copy ran.
bool ContinueAsAdministrator(const ElevatedStarter& start = StartThroughRunAs);

// The status an elevated copy's exit code stands for: its last status when
// that is the end of a copy, otherwise nothing (it ended some other way).
std::optional<int> StatusFromElevatedExit(unsigned long exit_code);

enum class HandOverResume {
  kNothingHandedOver,  // no hand-over file, or one without records
  kResumed,            // the current download list holds the work to install
  kRefused,            // logged: the hand-over is not what the verified list says
};
// The administrator run's start: the hand-over file, which any program of the
// reader can rewrite, is read once and removed. With a signing key in the
// book, its records and tasks must be exactly the due records and tasks of
// the list rebuilt in memory from its verified copies (signatures and stamps
// checked again on the bytes read); only then does the current download list
// take that verified work, and the installed list is later written from the
// same verified bytes. Without a key the hand-over is taken as it is.
HandOverResume ResumeHandOver();

}  // namespace tarvolin
