// Linked like the program (system libraries other than KnownDLLs load on first
// call). Writes the path of the library that served the call to <report>:
//   delay_load_probe <report> call          calls GetFileVersionInfoSizeW (version.dll)
//   delay_load_probe <report> load <name>   asks the load hook itself for <name>
// A library that cannot be loaded from System32 ends the process with the
// delay-load failure code, and no report.
#include <windows.h>

#include <delayimp.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "common/text_encoding.h"

// Declared as the SDK declares most system functions, imported: the call goes
// through the function's __imp_ slot, never through its jump.
extern "C" __declspec(dllimport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);

namespace {

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH + 1] = {};
  DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, n < MAX_PATH ? n : 0);
}

HMODULE LoadedForCall() {
  wchar_t self[MAX_PATH + 1] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD ignored = 0;
  std::fprintf(stdout, "GetFileVersionInfoSizeW answered %lu\n", ::GetFileVersionInfoSizeW(self, &ignored));
  return ::GetModuleHandleW(L"version.dll");
}

HMODULE LoadedByHook(const std::string& name) {
  DelayLoadInfo info{};
  info.cb = sizeof info;
  info.szDll = name.c_str();
  return reinterpret_cast<HMODULE>(__pfnDliNotifyHook2(dliNotePreLoadLibrary, &info));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  HMODULE module = nullptr;
  if (std::wcscmp(argv[2], L"call") == 0) {
    module = LoadedForCall();
  } else if (std::wcscmp(argv[2], L"load") == 0 && argc == 4) {
    module = LoadedByHook(tarvolin::WideToAnsi(argv[3]));
  } else {
    return 2;
  }
  if (!module) return 3;
  FILE* report = _wfopen(argv[1], L"w");
  if (!report) return 4;
  std::fputs(tarvolin::WideToAnsi(ModulePath(module)).c_str(), report);
  std::fclose(report);
  return 0;
}
