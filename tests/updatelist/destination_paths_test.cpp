/*
 * Checks how DestinationPaths turns an update record's path and its list of destination names into
 * full target file paths. Record builds a minimal record, and the table test passes an explicit
 * application folder together with fake macro folders whose configuration folder is C:\Cfg\.
 * Because of that, the {app} case lands in C:\Cfg rather than in the folder passed as an argument.
 * The last test calls DestinationPaths with the record alone, inside a scoped configuration
 * folder, to show which base folder it falls back to.
 */
#include "updatelist/destination_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "config/settings.h"
#include "support/configuration_fixture.h"
#include "updatelist/fake_folders.h"

namespace tarvolin {
namespace {

using Paths = std::vector<std::wstring>;

// Only path and dstName are set; every other field keeps its default, so the cases depend on these
// two alone.
updatefileinfo Record(const wchar_t* path, const wchar_t* dst_name) {
  updatefileinfo record;
  record.path = path;
  record.dstName = dst_name;
  return record;
}

// Each expected vector lists the destinations in the order they are produced; an empty vector
// means the record has no destination at all.
TEST(DestinationPaths, Rules) {
  struct Case {
    const wchar_t* path;
    const wchar_t* dst_name;
    Paths expected;
  } cases[] = {
      // The record's own path under the application folder.
      {L"x.dll", L"", {L"D:\\App\\x.dll"}},
      {L"bin\\x.dll", L"", {L"D:\\App\\bin\\x.dll"}},
      {L"bin/sub/x.dll", L"", {L"D:\\App\\bin\\sub\\x.dll"}},
      {L"\\bin\\\\x.dll", L"", {L"D:\\App\\bin\\x.dll"}},
      // Absolute paths, written or from macros, are used unchanged.
      {L"E:\\Other\\x.dll", L"", {L"E:\\Other\\x.dll"}},
      {L"{sys}\\x.ocx", L"", {L"C:\\WIN\\system32\\x.ocx"}},
      {L"{app}\\x.dll", L"", {L"C:\\Cfg\\x.dll"}},
      // Bare names replace the file name; names with a separator are paths.
      {L"x.dll", L"a.dll;sub\\b.dll", {L"D:\\App\\a.dll", L"D:\\App\\sub\\b.dll"}},
      {L"bin\\x.dll", L"a.dll", {L"D:\\App\\bin\\a.dll"}},
      {L"bin\\x.dll", L"a.dll,b.dll|c.dll", {L"D:\\App\\bin\\a.dll", L"D:\\App\\bin\\b.dll", L"D:\\App\\bin\\c.dll"}},
      {L"x.dll", L"sub/deeper/b.dll", {L"D:\\App\\sub\\deeper\\b.dll"}},
      {L"x.dll", L"{win}\\fonts\\f.ttf", {L"C:\\WIN\\fonts\\f.ttf"}},
      {L"E:/Other/x.dll", L"y.dll", {L"E:/Other/y.dll"}},
      // Duplicates go (exact comparison), empty names are skipped.
      {L"x.dll", L"a.dll;a.dll;;A.dll", {L"D:\\App\\a.dll", L"D:\\App\\A.dll"}},
      {L"x.dll", L"a.dll;", {L"D:\\App\\a.dll"}},
      {L"x.dll", L";,|", {L"D:\\App\\x.dll"}},
      {L"x.dll", L" ", {L"D:\\App\\x.dll"}},
      // Names of folders are never destinations.
      {L"x.dll", L"..;.;sub\\", {L"D:\\App\\x.dll"}},
      {L"x.dll", L"..;b.dll", {L"D:\\App\\b.dll"}},
      {L"", L"", {}},
      {L"sub\\", L"", {}},
      {L"", L"b.dll", {L"D:\\App\\b.dll"}},
  };
  // The trailing backslash shows that a macro folder ending in a separator still yields a single
  // separator: {app}\x.dll becomes C:\Cfg\x.dll.
  const MacroFolders folders = FakeFolders(L"C:\\Cfg\\");
  for (const auto& c : cases) {
    // The streamed path and destination names identify which table row failed.
    EXPECT_EQ(DestinationPaths(Record(c.path, c.dst_name), L"D:\\App\\", folders), c.expected)
        << c.path << L" / " << c.dst_name;
  }
}

TEST(DestinationPaths, DefaultsToTheConfigurationFolder) {
  testing::ScopedConfigurationFolder configuration;
  // The record uses a forward slash, but the expected paths use backslashes, so the default
  // overload normalises separators just as the table cases do.
  EXPECT_EQ(DestinationPaths(Record(L"bin/x.dll", L"a.dll;b.dll")),
            (Paths{configuration / L"bin\\a.dll", configuration / L"bin\\b.dll"}));
}

}  // namespace
}  // namespace tarvolin
