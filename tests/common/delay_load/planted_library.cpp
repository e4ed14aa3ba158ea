// Stands in for a library an attacker puts beside the program under the name
// of a system library (version.dll): it answers the one function the probe
// calls with a number the real one never gives for an existing file.
#include <windows.h>

extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
  if (handle) *handle = 0;
  return 0x7A7A;
}
