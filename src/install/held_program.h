// A program or library that the update starts or loads, held so that it
// cannot change between its check and its start: the file is open for
// reading, sharing reading only (no writer, no rename, no delete), and its
// folders are held from the book or download folder down
// (install/held_folder.h). Whatever is checked through `handle()` is what
// starts, as long as the HeldProgram lives.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/unique_handle.h"
#include "install/held_folder.h"

namespace tarvolin {

// A check of the held file's bytes, through its handle (read from the start).
using HeldFileCheck = std::function<bool(HANDLE file)>;

class HeldProgram {
 public:
  // False `held()` when the file is missing, a folder, reached through a
  // link, or open for writing elsewhere; every refusal but a missing file is logged.
  static HeldProgram Open(const std::wstring& path);

  bool held() const { return static_cast<bool>(file_); }
  HANDLE handle() const { return file_.get(); }

 private:
  HeldFolders folders_;
  unique_hfile file_;
};

}  // namespace tarvolin
