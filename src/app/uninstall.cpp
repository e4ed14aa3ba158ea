#include "app/uninstall.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/elevation.h"
#include "common/files.h"
#include "common/path_rules.h"
#include "common/process_state.h"
#include "common/strings.h"
#include "config/log.h"
#include "config/settings.h"
#include "install/held_folder.h"
#include "install/locked_files.h"
#include "install/old_files.h"
#include "install/release_return.h"
#include "install/rights_list.h"
#include "updatelist/comparison.h"
#include "updatelist/destination_paths.h"
#include "updatelist/list_cache_name.h"
#include "updatelist/list_retrieval.h"
#include "updatelist/update_list.h"

namespace tarvolin {
namespace {

constexpr std::size_t kShortestRemovableFolder = 4;  // "C:\x": a drive root is never removed

void RemoveFileAndEmptyFolders(const std::wstring& path, bool list_verified) {
  const std::wstring book_folder = ConfigurationFolder();
  if (!UninstallMayDelete(path, book_folder, list_verified)) {
    WriteLog(FormatWide(L"not removed[%ls]: outside the book folder, named by an unverified list", path.c_str()));
    return;
  }
  DeleteHeldFile(path);
  // Removing a folder that still holds something fails harmlessly.
  for (std::wstring folder = ParentFolderOf(path);
       folder.size() >= kShortestRemovableFolder && UninstallMayDelete(folder, book_folder, list_verified);
       folder = ParentFolderOf(folder))
    RemoveHeldFolder(folder);
}

}  // namespace

bool UninstallMayDelete(const std::wstring& path, const std::wstring& book_folder, bool list_verified) {
  return list_verified || IsInsideFolder(path, book_folder);
}

std::wstring ParentFolderOf(const std::wstring& path) {
  std::wstring trimmed = path;
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  return FolderOf(trimmed);
}

void UninstallFiles() {
  WaitFileWritable(ConfigurationFilePath(), false);
  if (ElevatedRun()) RightsList().Clear();
  if (!RightsList().Empty()) {
    // The elevated copy removes the files; this run waits for it.
    RelaunchElevated(true);
    return;
  }
  DeleteTree(CachedListStem());

  const std::wstring installed_list = CollapseBackslashes(ConfigurationFolder() + L"\\" + kInstalledListName);
  // With a key, the list is rebuilt from the verified copies the update kept
  // beside it; only a list that verifies may name files outside the book folder.
  // The verified list is parsed from the bytes that were verified, never read again from disk.
  const std::optional<std::string> verified_list = RestoreVerifiedList(installed_list);
  const bool list_verified = verified_list.has_value();
  std::vector<updatefileinfo> records;
  if (list_verified ? ParseUpdateList(*verified_list, installed_list, records, false)
                    : LoadUpdateList(installed_list, records, false)) {
    for (const auto& record : records) {
      if (!IsFileRecord(record)) continue;
      for (const auto& target : DestinationPaths(record)) RemoveFileAndEmptyFolders(target, list_verified);
    }
  }
  ForgetSignedCopies(installed_list);
  if (std::wstring log = LogFilePath(); !log.empty()) DeleteHeldFile(log);
  DeleteHeldFile(OldFilesListPath());
  DeleteHeldFile(ReturnJournalPath());
  DeleteHeldFile(installed_list);
}

}  // namespace tarvolin
