// Acting on paths inside folders that other programs of the reader can change.
//
// The book folder and the download folder belong to the reader: a program of
// the reader may replace either of them, or any folder inside them, by a link
// (junction, mount point, symbolic link) to somewhere else, and a write,
// rename or delete along the path would then land there, with our rights.
// So the folders of such a path are opened one by one from the trusted root
// down, each entry itself (never what a link points to), and each is refused
// when it is a link: by the attributes of its handle, and by its final path,
// which must lie directly in its parent's final path (a system that follows
// a link even when asked for the link itself still names the target there;
// comparing folders, not names, keeps short names from passing for links).
// The handles are kept, without delete sharing, for as long as the operation
// runs, so that no folder of the chain can be renamed, removed or replaced
// meanwhile.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "common/unique_handle.h"

namespace tarvolin {

class HeldFolders {
 public:
  enum class State {
    kHeld,        // every folder of the chain is held
    kIncomplete,  // the chain stops at a folder that does not exist (yet), or a file
    kRedirected,  // a folder of the chain is a link; `redirected()` names it
  };

  HeldFolders() = default;
  HeldFolders(HeldFolders&&) noexcept = default;
  HeldFolders& operator=(HeldFolders&&) noexcept = default;

  // Opens `root` and every folder below it down to `folder` (which may be
  // `root` itself). `root` is refused when it is a link itself; what lies
  // above it is not looked at. A `folder` outside `root` holds nothing and is
  // kRedirected.
  static HeldFolders Hold(const std::wstring& root, const std::wstring& folder);
  // A path outside the reader's folders: nothing held, and it passes.
  static HeldFolders Outside() {
    HeldFolders held;
    held.state_ = State::kHeld;
    return held;
  }

  State state() const { return state_; }
  bool held() const { return state_ == State::kHeld; }
  // The path of the link found (kRedirected).
  const std::wstring& redirected() const { return redirected_; }
  // The final path of the innermost folder held (no "\\?\" prefix).
  const std::wstring& final_path() const { return final_path_; }

 private:
  bool Add(const std::wstring& path, const std::wstring& parent_final);

  std::vector<unique_hfile> handles_;
  State state_ = State::kIncomplete;
  std::wstring redirected_;
  std::wstring final_path_;
};

// True when the final path `final_path` names an entry directly in the folder
// whose final path is `folder_final_path`.
bool LiesDirectlyIn(const std::wstring& final_path, const std::wstring& folder_final_path);

// The folders holding `path`, held from the folder of the reader's that it
// lies in: the book folder or the download folder. A path inside neither
// passes unheld (kHeld, nothing open). A link found is logged once per path,
// with the path, and remembered (RedirectionFound).
HeldFolders HoldFoldersOf(const std::wstring& path);
// True when `path` lies in the book folder or the download folder.
bool LiesInReadersFolder(const std::wstring& path);
// The folder `folder` itself held too (for creating entries in it).
HeldFolders HoldFolder(const std::wstring& folder);

// True when some chain held since the last ForgetRedirection() met a link.
bool RedirectionFound();
void ForgetRedirection();
// Logs the link met at `path` and remembers it; each path is logged once.
void ReportRedirection(const std::wstring& path);

// True when `path` does not exist, or is a plain entry in the folder `held`
// holds: not a link, and its final path directly in that folder's. A link is
// reported (ReportRedirection).
bool IsPlainEntry(const HeldFolders& held, const std::wstring& path);

// Renames or deletes an entry through a handle opened on the entry itself,
// after IsPlainEntry; the folders of both paths must be held by the caller.
// False when the entry is missing, a link, or the system refused.
bool RenameHeldEntry(const HeldFolders& held, const std::wstring& from, const std::wstring& to, bool replace);
bool DeleteHeldEntry(const HeldFolders& held, const std::wstring& path);

// The same by path, the folders of each path held meanwhile. DeleteHeldFile
// is true when the file is gone afterwards; RemoveHeldFolder removes an empty
// folder that is no link.
bool RenameHeldFile(const std::wstring& from, const std::wstring& to, bool replace);
bool DeleteHeldFile(const std::wstring& path);
bool RemoveHeldFolder(const std::wstring& folder);

}  // namespace tarvolin
