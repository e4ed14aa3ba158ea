// The packed-or-plain fetch held to the file's known length: the packed form
// may be larger than the file by a small margin only, and must not unpack to
// more than the file may have. Either refusal falls back to the plain file.
#include "download/packed_fetch.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "support/stored_zip.h"
#include "transfer_fixture.h"

namespace tarvolin::testing {
namespace {

using PackedFetchTest = TransferTest;

TEST_F(PackedFetchTest, ThePackedFormIsHeldToTheFilesLength) {
  constexpr std::size_t kSize = 100000;
  const std::string file = PatternBytes(kSize, 41);
  const std::string longer = file + "x";
  // Past the margin (a thousandth plus 64 KiB) even as a stored archive.
  const std::string much_longer = file + PatternBytes(100000, 42);
  struct Case {
    const char* what;
    const std::string& packed_content;
    std::int64_t limit;
    FetchedForm form;
    const std::string& result;
    bool packed_read_whole;
  } cases[] = {
      {"the file itself", file, kSize, FetchedForm::kUnpacked, file, true},
      {"unpacks to a byte more", longer, kSize, FetchedForm::kPlain, file, true},
      {"larger than the margin", much_longer, kSize, FetchedForm::kPlain, file, false},
      {"no length known", much_longer, kNoSizeLimit, FetchedForm::kUnpacked, much_longer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ResetPublisher());
    const std::string packed = StoredZip({{"f.bin", c.packed_content}});
    Publish("/packed/f.bin", file);
    Publish("/packed/f.bin._.zip", packed);
    const std::wstring target = configuration_ / L"f.bin";
    FetchedForm form = FetchedForm::kNone;
    RunPumping([&] {
      form = FetchPackedOrPlain({.url = UrlOf(PublisherUrl(), "/packed/f.bin"),
                                 .target = target,
                                 .threads = 8,
                                 .size_limit = c.limit});
    });
    EXPECT_EQ(form, c.form);
    EXPECT_TRUE(ReadWholeFile(target) == c.result);
    long long packed_sent = 0;
    for (const PublisherRequest& r : PublisherLog())
      if (r.method == "GET" && r.path == "/packed/f.bin._.zip") packed_sent += r.sent;
    EXPECT_EQ(packed_sent == static_cast<long long>(packed.size()), c.packed_read_whole) << packed_sent;
    EXPECT_FALSE(FileExists(target + kZippedSuffix));
    ::DeleteFileW(target.c_str());
  }
}

}  // namespace
}  // namespace tarvolin::testing
