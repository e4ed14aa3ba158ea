// The system folders of a made-up machine, for the path macros of list entries:
// C:\Shell for every shell folder, C:\WIN with its system folders, and the
// configuration folder the test names.
#pragma once

#include <string>

#include "config/path_macro_rules.h"

namespace tarvolin {

inline MacroFolders FakeFolders(const std::wstring& configuration_folder) {
  MacroFolders folders;
  folders.shell_folder = [](int) { return std::wstring(L"C:\\Shell"); };
  folders.windows_folder = [] { return std::wstring(L"C:\\WIN"); };
  folders.syswow64_folder = [] { return std::wstring(L"C:\\WIN\\SysWOW64"); };
  folders.system_folder = [] { return std::wstring(L"C:\\WIN\\system32"); };
  folders.configuration_folder = [configuration_folder] { return configuration_folder; };
  return folders;
}

}  // namespace tarvolin
