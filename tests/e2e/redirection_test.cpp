// The elevated copy against another program of the reader's that turned a
// folder of the book into a link to a folder elsewhere: the copy acts on
// nothing through it, ends as a failed copy with the release before, and
// names the link once in the log. The run is sent to the elevated copy as in
// elevation_test.cpp (a folder where the list wants a file answers "access
// denied"); under Wine the shell's "runas" starts the program as it is.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "book_run.h"
#include "common/files.h"
#include "common/strings.h"
#include "support/folder_link.h"
#include "support/folder_snapshot.h"
#include "support/process.h"
#include "support/publisher_client.h"
#include "support/temp_folder.h"

namespace tarvolin {
namespace {

using namespace e2e;

std::size_t Count(const std::wstring& text, const std::wstring& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Redirection, ALinkedBookFolderTakesNothingFromTheElevatedCopy) {
  std::unique_ptr<testing::LoopbackHttpServer> server;
  StartBookServices(server);
  if (!ServicesStarted()) return;
  ASSERT_TRUE(testing::PublisherAvailable());
  ASSERT_TRUE(testing::ResetPublisher());
  // Beside the book, not in a temporary folder: a Unix link whose target is
  // gone can be neither seen nor removed from Wine's side.
  const std::wstring elsewhere = BookFolderOf(L"TarvolinE2EElsewhere");
  ASSERT_TRUE(testing::RemoveLink(InBook(L"sub")));  // left by an earlier run
  DeleteTree(elsewhere);
  CreateDirectoryTree(elsewhere);
  testing::WriteTextFile(elsewhere + L"\\x.dat", L"not the book's");
  testing::WriteTextFile(InBook(L"book.dat"), L"release 1");
  if (!testing::MakeFolderLink(InBook(L"sub"), elsewhere)) GTEST_SKIP() << "this system makes no folder links";
  CreateDirectoryTree(InBook(L"blocked.dat"));  // sends the run to the elevated copy
  const auto elsewhere_before = testing::FolderSnapshot(elsewhere, L"");

  ServeBookFromPublisherFolder(*server, "rel", L"ShowWhenCheck=false\r\n");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(testing::PutPublishedFile("rel/book.dat", "release 2"));
  ASSERT_TRUE(testing::PutPublishedFile("rel/sub/x.dat", "through the link"));
  ASSERT_TRUE(testing::PutPublishedFile("rel/blocked.dat", "a file that cannot go where a folder is"));
  ASSERT_TRUE(testing::PutPublishedFile("rel/tarvolin.xml",
                                        "<update><file path=\"book.dat\" ver=\"2\"/>"
                                        "<file path=\"sub\\x.dat\" ver=\"2\"/>"
                                        "<file path=\"blocked.dat\" ver=\"2\"/></update>"));

  StatusHost host;
  ASSERT_NE(host.window(), nullptr);
  ASSERT_TRUE(testing::RunAndWaitPumping(Program() + host.SilenceArguments(), 180000).has_value());
  host.PumpUntilSeen({13}, 180000);
  PumpFor(60000, [] { return !ProgramRuns(L"tarvolin_testbook.exe"); });

  const std::wstring log = testing::ReadTextFile(InBook(L"inst.log"));
  EXPECT_TRUE(Contains(log, L"continue update as administrator")) << log;
  EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), 11), host.statuses.end()) << log;  // copy error
  EXPECT_EQ(testing::FolderSnapshot(elsewhere, L""), elsewhere_before) << log;
  EXPECT_EQ(testing::ReadTextFile(InBook(L"book.dat")), L"release 1") << log;
  EXPECT_EQ(Count(log, L"a link redirects[" + InBook(L"sub") + L"]"), 1u) << log;
  EXPECT_TRUE(testing::RemoveLink(InBook(L"sub")));
  DeleteTree(BookFolder());
  DeleteTree(elsewhere);
}

}  // namespace
}  // namespace tarvolin
