// Where the system libraries that the program loads on first use come from.
//
// The import table names only libraries that Windows maps from its own
// KnownDLLs list. Every other system library (wininet, crypt32, wintrust,
// bcrypt, iphlpapi, ...) is linked through a delay-load import library
// (cmake/delay-load.cmake) and loaded by mingw-w64's __delayLoadHelper2 on
// its first call. This hook makes that load come from System32 only: the
// loader never looks in the program's folder, which a reader can write.
// The build links this unit into every program (see cmake/delay-load.cmake).
#include <windows.h>

#include <delayimp.h>

#include <string>

#include "common/text_encoding.h"

namespace {

HMODULE LoadFromSystemFolder(const char* name) {
  const std::wstring wide_name = tarvolin::AnsiToWide(name);
  HMODULE module = ::LoadLibraryExW(wide_name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A Windows 7 without the update that brings the search flags refuses
  // them: name the file in System32 itself, and let its own imports be
  // found from there, not from the program's folder.
  // (The folder asked of the system here, not of a helper of ours: the hook
  // links nothing but itself into a program.)
  wchar_t folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return ::LoadLibraryExW((std::wstring(folder) + L"\\" + wide_name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC WINAPI OnDelayLoadNotice(unsigned notice, PDelayLoadInfo info) {
  if (notice != dliNotePreLoadLibrary) return nullptr;
  if (HMODULE module = LoadFromSystemFolder(info->szDll)) return reinterpret_cast<FARPROC>(module);
  // Handing back nothing would make the helper try LoadLibrary with the
  // default search, program folder first. End the way the helper ends when
  // a library is missing, and never come back to that fallback.
  info->dwLastError = ::GetLastError();
  ULONG_PTR arguments[1] = {reinterpret_cast<ULONG_PTR>(info)};
  ::RaiseException(VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND), EXCEPTION_NONCONTINUABLE, 1,
                   arguments);
  return nullptr;
}

}  // namespace

// Read by __delayLoadHelper2 before it loads a library; mingw-w64's runtime
// has an empty default that this definition replaces.
PfnDliHook __pfnDliNotifyHook2 = OnDelayLoadNotice;
