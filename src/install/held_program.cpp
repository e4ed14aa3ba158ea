#include "install/held_program.h"

#include "common/files.h"
#include "common/strings.h"
#include "config/log.h"

namespace tarvolin {

HeldProgram HeldProgram::Open(const std::wstring& path) {
  HeldProgram program;
  if (!FileExists(path) || DirectoryExists(path)) return program;
  program.folders_ = HoldFoldersOf(path);
  if (!program.folders_.held() || !IsPlainEntry(program.folders_, path)) return program;
  program.file_.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!program.file_) {
    WriteLog(FormatWide(L"cannot hold[%ls] against changes, error %lu", path.c_str(), ::GetLastError()));
    return program;
  }
  // Checked again on the handle now held: the entry may have changed since.
  const std::wstring& folder = program.folders_.final_path();
  if (!folder.empty() && !LiesDirectlyIn(FinalPathOf(program.file_.get()), folder)) {
    ReportRedirection(path);
    program.file_.reset();
  }
  return program;
}

}  // namespace tarvolin
