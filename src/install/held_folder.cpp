#include "install/held_folder.h"

#include <cstring>
#include <mutex>
#include <set>

#include "common/files.h"
#include "common/path_rules.h"
#include "common/strings.h"
#include "config/log.h"
#include "config/settings.h"
#include "updatelist/list_cache_name.h"

namespace tarvolin {
namespace {

// Listing a folder takes part in sharing, so the missing FILE_SHARE_DELETE
// keeps others from renaming or removing it; creating entries in it stays open.
constexpr DWORD kHoldAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kEntryFlags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;

std::wstring WithoutTrailingBackslash(std::wstring path) {
  path = ReplaceAll(path, L"/", L"\\");
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool IsLinkAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

DWORD HandleAttributes(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag = {};
  return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ? tag.FileAttributes
                                                                                         : INVALID_FILE_ATTRIBUTES;
}

// True when the opened entry is no link, by its handle, and by its listing
// (a system may open what a link points to even when asked for the link).
bool OpenedPlain(HANDLE handle, const std::wstring& path) {
  return !IsLinkAttributes(HandleAttributes(handle)) && !IsLinkAttributes(::GetFileAttributesW(path.c_str()));
}

std::wstring WithoutAnyTrailingBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// The final path of the folder holding `path`; empty when it cannot be
// opened (a drive root has none).
std::wstring ParentFinalPath(const std::wstring& path) {
  const std::wstring parent = FolderOf(path);
  if (parent.empty()) return std::wstring();
  unique_hfile opened(::CreateFileW((parent.size() == 2 ? parent + L"\\" : parent).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    kEntryFlags, nullptr));
  return opened ? FinalPathOf(opened.get()) : std::wstring();
}

struct RedirectionRecord {
  std::mutex lock;
  std::set<std::wstring> logged;
  bool found = false;
};

RedirectionRecord& Redirections() {
  static RedirectionRecord record;
  return record;
}

std::wstring NtPath(const std::wstring& path) {
  if (path.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + path.substr(2);
  return L"\\??\\" + path;
}

// The entry itself, opened for `access`; `link` tells whether it was
// refused as a link (reported) rather than not opened.
unique_hfile OpenPlainEntry(const HeldFolders& held, const std::wstring& path, DWORD access, bool& link) {
  link = false;
  unique_hfile entry(::CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   kEntryFlags, nullptr));
  if (!entry) {
    link = IsLinkAttributes(::GetFileAttributesW(path.c_str()));
  } else {
    link = !OpenedPlain(entry.get(), path) ||
           (!held.final_path().empty() && !LiesDirectlyIn(FinalPathOf(entry.get()), held.final_path()));
  }
  if (link) {
    ReportRedirection(path);
    entry.reset();
    ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
  }
  return entry;
}

}  // namespace

bool LiesDirectlyIn(const std::wstring& final_path, const std::wstring& folder_final_path) {
  return !final_path.empty() && SamePath(WithoutAnyTrailingBackslash(FolderOf(final_path)),
                                         WithoutAnyTrailingBackslash(folder_final_path));
}

bool HeldFolders::Add(const std::wstring& path, const std::wstring& parent_final) {
  unique_hfile folder(::CreateFileW(path.c_str(), kHoldAccess, kHoldShare, nullptr, OPEN_EXISTING, kEntryFlags, nullptr));
  if (!folder) {
    // Missing or not a folder ends the chain, and so does a folder that
    // cannot be opened; only a link listed as one is more than that.
    state_ = IsLinkAttributes(::GetFileAttributesW(path.c_str())) ? State::kRedirected : State::kIncomplete;
    if (state_ == State::kRedirected) redirected_ = path;
    return false;
  }
  const DWORD attributes = HandleAttributes(folder.get());
  const std::wstring final_path = FinalPathOf(folder.get());
  const bool plain = OpenedPlain(folder.get(), path) && (parent_final.empty() || LiesDirectlyIn(final_path, parent_final));
  if (!plain) {
    state_ = State::kRedirected;
    redirected_ = path;
    return false;
  }
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    state_ = State::kIncomplete;
    return false;
  }
  final_path_ = final_path;
  handles_.push_back(std::move(folder));
  return true;
}

HeldFolders HeldFolders::Hold(const std::wstring& root, const std::wstring& folder) {
  HeldFolders held;
  const std::wstring top = WithoutTrailingBackslash(root);
  const std::wstring target = WithoutTrailingBackslash(folder);
  if (!SamePath(top, target) && !IsInsideFolder(target, top)) {
    held.state_ = State::kRedirected;
    held.redirected_ = folder;
    return held;
  }
  if (!held.Add(top, ParentFinalPath(top))) return held;
  std::wstring current = top;
  if (!SamePath(top, target)) {
    for (const std::wstring& part : Split(target.substr(top.size() + 1), L'\\')) {
      current += L"\\" + part;
      if (!held.Add(current, held.final_path_)) return held;
    }
  }
  held.state_ = State::kHeld;
  return held;
}

namespace {

// The folders of the reader's that the program writes in: the book folder and
// the download folder.
std::vector<std::wstring> ReadersFolders() { return {ConfigurationFolder(), CachedListStem()}; }

// The folder of the reader's that holds `path`, or empty.
std::wstring TrustedRootOf(const std::wstring& path) {
  for (const std::wstring& root : ReadersFolders()) {
    const std::wstring top = WithoutTrailingBackslash(root);
    if (!top.empty() && (SamePath(top, WithoutTrailingBackslash(path)) || IsInsideFolder(path, top))) return top;
  }
  return std::wstring();
}

HeldFolders HoldFrom(const std::wstring& folder) {
  const std::wstring root = TrustedRootOf(folder);
  if (root.empty()) return HeldFolders::Outside();
  HeldFolders held = HeldFolders::Hold(root, folder);
  if (held.state() == HeldFolders::State::kRedirected) ReportRedirection(held.redirected());
  return held;
}

}  // namespace

bool LiesInReadersFolder(const std::wstring& path) {
  // Judged on paths spelled out in full with long names, so that no ".." or
  // short name passes for a path elsewhere.
  const std::wstring spelled = LongFullPath(path);
  if (spelled.empty()) return true;
  for (const std::wstring& root : ReadersFolders()) {
    const std::wstring long_root = LongFullPath(root);
    const std::wstring top = WithoutTrailingBackslash(long_root.empty() ? root : long_root);
    if (!top.empty() && (SamePath(top, spelled) || IsInsideFolder(spelled, top))) return true;
  }
  return false;
}

HeldFolders HoldFoldersOf(const std::wstring& path) { return HoldFrom(FolderOf(WithoutTrailingBackslash(path))); }

HeldFolders HoldFolder(const std::wstring& folder) { return HoldFrom(WithoutTrailingBackslash(folder)); }

bool RedirectionFound() {
  RedirectionRecord& record = Redirections();
  std::lock_guard<std::mutex> guard(record.lock);
  return record.found;
}

void ForgetRedirection() {
  RedirectionRecord& record = Redirections();
  std::lock_guard<std::mutex> guard(record.lock);
  record.found = false;
  record.logged.clear();
}

void ReportRedirection(const std::wstring& path) {
  RedirectionRecord& record = Redirections();
  {
    std::lock_guard<std::mutex> guard(record.lock);
    record.found = true;
    if (!record.logged.insert(ToLower(path)).second) return;
  }
  WriteLog(FormatWide(L"refused: a link redirects[%ls]; nothing is written through it", path.c_str()));
}

bool IsPlainEntry(const HeldFolders& held, const std::wstring& path) {
  bool link = false;
  OpenPlainEntry(held, path, 0, link);
  // An entry that is missing or cannot be opened is no link; an operation on it fails on its own.
  return !link;
}

bool RenameHeldEntry(const HeldFolders& held, const std::wstring& from, const std::wstring& to, bool replace) {
  bool link = false;
  unique_hfile entry = OpenPlainEntry(held, from, DELETE, link);
  if (!entry) return false;
  const std::wstring target = NtPath(to);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = replace ? TRUE : FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), target.size() * sizeof(wchar_t));
  return ::SetFileInformationByHandle(entry.get(), FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
}

bool DeleteHeldEntry(const HeldFolders& held, const std::wstring& path) {
  bool link = false;
  unique_hfile entry = OpenPlainEntry(held, path, DELETE | FILE_WRITE_ATTRIBUTES, link);
  if (!entry) return false;
  const DWORD attributes = HandleAttributes(entry.get());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    FILE_BASIC_INFO basic = {};  // zero times: left as they are
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

bool RenameHeldFile(const std::wstring& from, const std::wstring& to, bool replace) {
  const HeldFolders source = HoldFoldersOf(from);
  const HeldFolders target = HoldFoldersOf(to);
  if (source.state() == HeldFolders::State::kRedirected || target.state() == HeldFolders::State::kRedirected) {
    ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return false;
  }
  if (!source.held() || !target.held()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return IsPlainEntry(target, to) && RenameHeldEntry(source, from, to, replace);
}

bool DeleteHeldFile(const std::wstring& path) {
  const HeldFolders held = HoldFoldersOf(path);
  if (held.state() == HeldFolders::State::kRedirected) {
    ::SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return false;
  }
  if (!held.held()) return !FileExists(path);
  return DeleteHeldEntry(held, path) || !FileExists(path);
}

bool RemoveHeldFolder(const std::wstring& folder) {
  const HeldFolders held = HoldFoldersOf(folder);
  return held.held() && IsPlainEntry(held, folder) && ::RemoveDirectoryW(folder.c_str());
}

}  // namespace tarvolin
