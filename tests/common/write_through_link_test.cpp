// The elevated run writes only the plain file a path spells: a link that a
// program of the reader puts in its place, or on a folder of the path, or a
// second name of some other file, takes no byte anywhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/files.h"
#include "common/process_state.h"
#include "support/folder_link.h"
#include "support/temp_folder.h"

namespace tarvolin {
namespace {

using testing::MakeFileLink;
using testing::MakeFolderLink;
using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

// A reader's folder ("mine") and a file elsewhere that no write of ours may reach.
struct Scene {
  TempFolder temp;
  std::wstring mine = temp / L"mine";
  std::wstring elsewhere = temp / L"elsewhere";
  std::wstring protected_file = elsewhere + L"\\system.dll";
  Scene() {
    CreateDirectoryTree(mine);
    CreateDirectoryTree(elsewhere);
    WriteTextFile(protected_file, L"system bytes");
  }
};

struct LinkCase {
  const char* name;
  // Puts the link in place; returns the path the program then writes.
  std::function<std::wstring(Scene&)> plant;
};

const LinkCase kLinkCases[] = {
    {"a symbolic link in the file's place",
     [](Scene& s) {
       const std::wstring path = s.mine + L"\\tarvolin.log";
       EXPECT_TRUE(MakeFileLink(path, s.protected_file));
       return path;
     }},
    {"a link on the file's folder",
     [](Scene& s) {
       const std::wstring folder = s.mine + L"\\download";
       EXPECT_TRUE(MakeFolderLink(folder, s.elsewhere));
       return folder + L"\\system.dll";
     }},
    {"a hard link to the other file",
     [](Scene& s) {
       const std::wstring path = s.mine + L"\\tarvolin.ini";
       EXPECT_TRUE(::CreateHardLinkW(path.c_str(), s.protected_file.c_str(), nullptr));
       return path;
     }},
};

TEST(WriteThroughLink, TheElevatedRunWritesNothingThroughALink) {
  SetElevatedRun(true);
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    const std::wstring path = c.plant(scene);

    EXPECT_FALSE(WriteWholeFile(path, "planted"));
    EXPECT_FALSE(OpenFileForWriting(path, 0, WriteStart::kKeep));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    EXPECT_EQ(ReadTextFile(scene.protected_file), L"system bytes");
  }
}

TEST(WriteThroughLink, TheReadersOwnRunFollowsTheReadersLinks) {
  // Without elevation a link of the reader's leads where the reader may write anyway.
  Scene scene;
  const std::wstring folder = scene.mine + L"\\download";
  ASSERT_TRUE(MakeFolderLink(folder, scene.elsewhere));
  EXPECT_TRUE(WriteWholeFile(folder + L"\\system.dll", "new"));
  EXPECT_EQ(ReadTextFile(scene.protected_file), L"new");
}

TEST(WriteThroughLink, ThePlainFileIsWrittenEmptiedOrKept) {
  SetElevatedRun(true);
  Scene scene;
  const std::wstring path = scene.mine + L"\\tarvolin.log";

  ASSERT_TRUE(WriteWholeFile(path, "first line, longer"));  // made where missing
  EXPECT_EQ(ReadTextFile(path), L"first line, longer");
  ASSERT_TRUE(WriteWholeFile(path, "short"));  // emptied before writing
  EXPECT_EQ(ReadTextFile(path), L"short");

  unique_hfile kept = OpenFileForWriting(path, 0, WriteStart::kKeep);
  ASSERT_TRUE(kept);
  kept.reset();
  EXPECT_EQ(ReadTextFile(path), L"short");
}

}  // namespace
}  // namespace tarvolin
