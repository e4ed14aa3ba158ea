// What a downloaded file must be before it is installed, in a book with and
// without a signing key: one table for both, so the difference a key makes
// is read off one line per case. The unsigned test program and the keyed one
// (signedcheck) each run it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/files.h"
#include "common/platform_crypto.h"
#include "download/transfer_rules.h"
#include "support/temp_folder.h"
#include "updatelist/file_digest.h"
#include "updatelist/trust_rules.h"

namespace tarvolin::testing {

inline void CheckPromisedFiles(bool keyed) {
  const std::string file = "twelve bytes";
  const std::wstring sha256 = HexText(*DigestOfBytes(DigestKind::kSha256, file));
  const std::wstring md5 = HexText(*DigestOfBytes(DigestKind::kMd5, file));
  std::wstring other_sha256 = sha256;
  other_sha256[0] = other_sha256[0] == L'0' ? L'1' : L'0';
  constexpr std::int64_t kRefused = -2;  // FetchLimitFor gives nothing
  struct Case {
    const char* what;
    updatefileinfo record;
    bool unsigned_passes;
    bool keyed_passes;
    std::int64_t unsigned_limit;
    std::int64_t keyed_limit;
  } cases[] = {
      {"sha256 and size", {.path = L"f", .sha256 = sha256, .size = L"12"}, true, true, 12, 12},
      {"size with blanks and zeros", {.path = L"f", .sha256 = sha256, .size = L" 0012 "}, true, true, 12, 12},
      {"sha256 without size", {.path = L"f", .sha256 = sha256}, true, false, kNoSizeLimit, kRefused},
      {"a size too small", {.path = L"f", .sha256 = sha256, .size = L"11"}, false, false, 11, 11},
      {"a size too large", {.path = L"f", .sha256 = sha256, .size = L"13"}, false, false, 13, 13},
      {"a size that is no length", {.path = L"f", .sha256 = sha256, .size = L"12 bytes"}, false, false, kRefused,
       kRefused},
      {"a negative size", {.path = L"f", .sha256 = sha256, .size = L"-12"}, false, false, kRefused, kRefused},
      {"another sha256", {.path = L"f", .sha256 = other_sha256, .size = L"12"}, false, false, 12, 12},
      {"md5 alone", {.path = L"f", .version = md5, .md5 = md5, .size = L"12"}, true, false, 12, 12},
      {"a size and no digest", {.path = L"f", .version = L"1", .size = L"12"}, true, false, 12, 12},
      {"neither", {.path = L"f", .version = L"1"}, true, false, kNoSizeLimit, kRefused},
  };
  TempFolder folder;
  const std::wstring path = folder / L"f";
  ASSERT_TRUE(WriteWholeFile(path, file));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool passes = keyed ? c.keyed_passes : c.unsigned_passes;
    EXPECT_EQ(BytesHavePromisedDigest(c.record, file), passes);
    EXPECT_EQ(FileHasPromisedDigest(c.record, path), passes);
    const std::optional<std::int64_t> limit = FetchLimitFor(c.record);
    EXPECT_EQ(limit.value_or(kRefused), keyed ? c.keyed_limit : c.unsigned_limit);
  }
}

}  // namespace tarvolin::testing
