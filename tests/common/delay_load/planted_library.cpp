// Stands in for a library an attacker puts beside the program under the name
// of a system library (version.dll). The test judges by the path the loaded
// module was found at: Wine may run its own builtin code for a system
// library's name even when it found the file in the program's folder.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
  if (handle) *handle = 0;
  return 0x7A7A;
}
