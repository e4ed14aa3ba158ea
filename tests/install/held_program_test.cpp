#include "install/held_program.h"

#include <gtest/gtest.h>

#include "common/platform_crypto.h"
#include "common/strings.h"
#include "install/run_file.h"
#include "install_fixture.h"
#include "updatelist/file_digest.h"
#include "updatelist/trust_rules.h"

namespace tarvolin {
namespace {

using testing::InstallFolders;

std::wstring Sha256Of(const std::wstring& path) {
  const std::optional<ByteString> digest = DigestOfFile(DigestKind::kSha256, path);
  return digest ? HexText(*digest) : std::wstring();
}

// Another program of the reader's tries to change the held program: to
// rewrite it, to rename it away or to delete it.
TEST(HeldProgram, NothingCanRewriteRenameOrDeleteAHeldProgramWhichStillStarts) {
  InstallFolders folders;
  const std::wstring program = folders.App(L"bin\\tool.exe");
  CreateDirectoryTree(FolderOf(program));
  ASSERT_TRUE(::CopyFileW(testing::BuiltProgram(testing::kHelperProgram).c_str(), program.c_str(), FALSE));
  const std::wstring digest = Sha256Of(program);
  {
    const HeldProgram held = HeldProgram::Open(program);
    ASSERT_TRUE(held.held());
    unique_hfile writer(::CreateFileW(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(writer);
    EXPECT_FALSE(::MoveFileW(program.c_str(), (program + L".moved").c_str()));
    EXPECT_FALSE(::DeleteFileW(program.c_str()));
    EXPECT_FALSE(::MoveFileW(folders.App(L"bin").c_str(), folders.App(L"bin-moved").c_str()));
    testing::ChildProcess child;
    ASSERT_TRUE(child.Start(testing::Quoted(program)));
    EXPECT_EQ(child.Wait(30000), 0u);
    EXPECT_EQ(Sha256Of(program), digest);
  }
  // Let go, it is an ordinary file again.
  EXPECT_TRUE(::MoveFileW(program.c_str(), (program + L".moved").c_str()));
}

// A record's program is started only as the file its list promises; the
// digest is taken through the handle that holds it until the start.
TEST(HeldProgram, ARecordsProgramStartsOnlyAsTheFileItsListPromises) {
  struct Case {
    const char* name;
    bool rewritten_before_the_check;
    bool starts;
  };
  const Case cases[] = {{"as installed", false, true}, {"rewritten after it was installed", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallFolders folders;
    const std::wstring program = folders.App(L"tool.exe");
    ASSERT_TRUE(::CopyFileW(testing::BuiltProgram(testing::kHelperProgram).c_str(), program.c_str(), FALSE));
    const updatefileinfo record{.path = L"tool.exe", .version = L"2", .sha256 = Sha256Of(program)};
    if (c.rewritten_before_the_check) {
      unique_hfile file(::CreateFileW(program.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr));
      DWORD written = 0;
      ASSERT_TRUE(::WriteFile(file.get(), "x", 1, &written, nullptr));
    }
    bool rewrite_refused_while_held = false;
    const HeldFileCheck check = [&](HANDLE file) {
      const bool promised = OpenFileHasPromisedDigest(record, file);
      // Between the check and the start another program tries to rewrite it.
      unique_hfile writer(::CreateFileW(program.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      rewrite_refused_while_held = !writer;
      return promised;
    };

    EXPECT_EQ(RunFile(program, L"", L"", true, nullptr, check), c.starts);

    EXPECT_TRUE(rewrite_refused_while_held);
    EXPECT_EQ(FileExists(program + L".ran"), c.starts);
    EXPECT_EQ(folders.Log().find(L"not started[" + program + L"]: it is not the file its list promises") !=
                  std::wstring::npos,
              !c.starts)
        << folders.Log();
  }
}

}  // namespace
}  // namespace tarvolin
