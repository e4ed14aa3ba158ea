// A system library that the program loads on first call comes from System32,
// even when a library of that name sits beside the program, in the folder the
// loader would search first.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "common/files.h"
#include "common/strings.h"
#include "support/process.h"
#include "support/temp_folder.h"

namespace tarvolin {
namespace {

using testing::BuildOutputFolder;
using testing::ReadTextFile;
using testing::RunAndWait;
using testing::TempFolder;

// How __delayLoadHelper2 ends a run whose library cannot be loaded.
constexpr DWORD kLibraryNotFound = 0xC06D007E;
constexpr DWORD kTimeoutMs = 60000;

struct Case {
  const char* what;
  const wchar_t* planted_as;  // the planted library's name beside the probe
  const wchar_t* arguments;   // after the report's path
  DWORD exit_code;
  bool from_system;  // the report names the System32 copy; else there is no report
};

TEST(DelayLoad, PlantedLibrariesBesideTheProgramNeverLoad) {
  const Case cases[] = {
      {"a call into a system library", L"version.dll", L"call", 0, true},
      {"the hook asked for a system library", L"version.dll", L"load version.dll", 0, true},
      {"a library that only the program's folder has", L"tarvolin_planted.dll", L"load tarvolin_planted.dll",
       kLibraryNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    const std::wstring probe = folder / L"delay_load_probe.exe";
    ASSERT_TRUE(::CopyFileW((BuildOutputFolder() + L"\\delay_load_probe.exe").c_str(), probe.c_str(), TRUE));
    ASSERT_TRUE(::CopyFileW((BuildOutputFolder() + L"\\planted_library.dll").c_str(),
                            (folder / c.planted_as).c_str(), TRUE));
    const std::wstring report = folder / L"report.txt";
    const auto code = RunAndWait(L"\"" + probe + L"\" \"" + report + L"\" " + c.arguments, kTimeoutMs, folder.path());
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.exit_code);
    const bool reported = ::GetFileAttributesW(report.c_str()) != INVALID_FILE_ATTRIBUTES;
    ASSERT_EQ(reported, c.from_system);
    if (!reported) continue;
    const std::wstring loaded = ToLower(ReadTextFile(report));
    EXPECT_EQ(loaded, ToLower(SystemFolder() + L"\\version.dll"));
    EXPECT_FALSE(StartsWith(loaded, ToLower(folder.path())));
  }
}

}  // namespace
}  // namespace tarvolin
