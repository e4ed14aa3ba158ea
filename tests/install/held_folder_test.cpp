#include "install/held_folder.h"

#include "install/file_replacement.h"
#include "install/locked_files.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "install_fixture.h"
#include "support/folder_link.h"
#include "support/temp_folder.h"

namespace tarvolin {
namespace {

using testing::InstallFolders;
using testing::MakeFileLink;
using testing::MakeFolderLink;
using testing::ReadTextFile;
using testing::TempFolder;
using testing::WriteTextFile;

// A folder elsewhere that a link may point to; nothing may change in it.
struct Elsewhere {
  TempFolder temp;
  std::wstring folder = temp / L"elsewhere";
  Elsewhere() {
    CreateDirectoryTree(folder + L"\\b");
    WriteTextFile(folder + L"\\b\\f.txt", L"theirs");
    WriteTextFile(folder + L"\\f.txt", L"theirs");
  }
  auto Snapshot() const { return testing::FolderSnapshot(folder, L""); }
};

std::size_t Count(const std::wstring& text, const std::wstring& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(HeldFolders, APlainChainIsHeldAndALinkAnywhereOnItIsRefusedByName) {
  Elsewhere elsewhere;
  TempFolder temp;
  const std::wstring root = temp / L"book";
  CreateDirectoryTree(root + L"\\a\\b");
  const HeldFolders plain = HeldFolders::Hold(root, root + L"\\a\\b");
  EXPECT_TRUE(plain.held());
  EXPECT_TRUE(FileNameOf(plain.final_path()) == L"b") << plain.final_path();

  struct Case {
    const char* name;
    std::wstring link;    // made a link to the folder elsewhere
    std::wstring root;
    std::wstring folder;  // what is held
  };
  const Case cases[] = {
      {"the root itself", temp / L"linked-book", temp / L"linked-book", temp / L"linked-book\\b"},
      {"a folder between", root + L"\\x", root, root + L"\\x\\b"},
      {"the innermost folder", root + L"\\a\\y", root, root + L"\\a\\y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!MakeFolderLink(c.link, elsewhere.folder)) GTEST_SKIP() << "this system makes no folder links";
    const HeldFolders held = HeldFolders::Hold(c.root, c.folder);
    EXPECT_EQ(held.state(), HeldFolders::State::kRedirected);
    EXPECT_EQ(held.redirected(), c.link);
  }
  // A folder that is not there yet ends the chain, and is no link.
  EXPECT_EQ(HeldFolders::Hold(root, root + L"\\a\\new").state(), HeldFolders::State::kIncomplete);
  EXPECT_EQ(HeldFolders::Hold(root, temp / L"outside").state(), HeldFolders::State::kRedirected);
}

TEST(HeldFolders, NoFolderOfAHeldChainCanBeRenamedOrRemovedWhileNewFilesMayStillGoIn) {
  TempFolder temp;
  const std::wstring root = temp / L"book";
  CreateDirectoryTree(root + L"\\a\\b");
  {
    const HeldFolders held = HeldFolders::Hold(root, root + L"\\a\\b");
    ASSERT_TRUE(held.held());
    for (const std::wstring& folder : {root, root + L"\\a", root + L"\\a\\b"}) {
      EXPECT_FALSE(::MoveFileW(folder.c_str(), (folder + L"-moved").c_str())) << folder;
      EXPECT_TRUE(DirectoryExists(folder)) << folder;
    }
    EXPECT_FALSE(::RemoveDirectoryW((root + L"\\a\\b").c_str()));
    WriteTextFile(root + L"\\a\\b\\new.txt", L"new");
    EXPECT_EQ(ReadTextFile(root + L"\\a\\b\\new.txt"), L"new");
  }
  EXPECT_TRUE(::MoveFileW((root + L"\\a").c_str(), (root + L"\\a-moved").c_str()));
}

// The book folder's files through the held operations, with a subfolder
// that another program made a link to a folder elsewhere.
TEST(HeldFolders, RenamesAndDeletesThroughALinkedSubfolderAreRefusedAndLoggedOnce) {
  Elsewhere elsewhere;
  InstallFolders folders;
  folders.WriteApp(L"own.txt", L"ours");
  if (!MakeFolderLink(folders.App(L"sub"), elsewhere.folder)) GTEST_SKIP() << "this system makes no folder links";
  const auto before = elsewhere.Snapshot();
  ForgetRedirection();

  EXPECT_FALSE(DeleteHeldFile(folders.App(L"sub\\f.txt")));
  EXPECT_FALSE(DeleteHeldFile(folders.App(L"sub\\b\\f.txt")));
  EXPECT_FALSE(RenameHeldFile(folders.App(L"sub\\f.txt"), folders.App(L"taken.txt"), false));
  EXPECT_FALSE(RenameHeldFile(folders.App(L"own.txt"), folders.App(L"sub\\own.txt"), false));
  EXPECT_FALSE(RemoveHeldFolder(folders.App(L"sub\\b")));
  // The local check's rename test, as the run that asks for elevation makes it.
  EXPECT_EQ(SystemFileAccess().Rename(folders.App(L"sub\\f.txt"), folders.App(L"sub\\f.txt.__test")),
            static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
  EXPECT_EQ(SystemFileAccess().Delete(folders.App(L"sub\\f.txt")), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));

  EXPECT_EQ(elsewhere.Snapshot(), before);
  EXPECT_EQ(ReadTextFile(folders.App(L"own.txt")), L"ours");
  EXPECT_TRUE(RedirectionFound());
  EXPECT_EQ(Count(folders.Log(), L"[" + folders.App(L"sub") + L"]"), 1u) << folders.Log();
  // The same operations on plain paths go through.
  EXPECT_TRUE(RenameHeldFile(folders.App(L"own.txt"), folders.App(L"renamed.txt"), false));
  EXPECT_TRUE(DeleteHeldFile(folders.App(L"renamed.txt")));
  EXPECT_FALSE(FileExists(folders.App(L"renamed.txt")));
  ForgetRedirection();
}

// A file of the book folder that another program made a link to a read-only
// file elsewhere: Wine lists such a link as a plain file, and only the final
// path of its handle tells where it leads.
TEST(HeldFolders, AnInstalledFileThatIsALinkIsNeitherReplacedNorWrittenThrough) {
  Elsewhere elsewhere;
  ::SetFileAttributesW((elsewhere.folder + L"\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  InstallFolders folders;
  const std::wstring source = folders.Park(L"a.txt", L"NEW");
  if (!MakeFileLink(folders.App(L"a.txt"), elsewhere.folder + L"\\f.txt")) GTEST_SKIP() << "no file links here";
  const auto before = elsewhere.Snapshot();
  ForgetRedirection();

  EXPECT_FALSE(UpdateOneFile(source, {folders.App(L"a.txt")}));

  EXPECT_EQ(elsewhere.Snapshot(), before);
  EXPECT_EQ(Count(folders.Log(), L"a link redirects[" + folders.App(L"a.txt") + L"]"), 1u) << folders.Log();
  EXPECT_EQ(ReadTextFile(source + L"_"), L"NEW");
  ::SetFileAttributesW((elsewhere.folder + L"\\f.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
  ForgetRedirection();
}

}  // namespace
}  // namespace tarvolin
