// A book with a signing key: a record must give the file's length and a
// sha256; MD5 vouches for nothing.
#include "updatelist/promised_files.h"

#include "updatelist/list_signature.h"

namespace tarvolin {
namespace {

TEST(PromisedFiles, WithAKeyARecordNeedsASizeAndASha256) {
  ASSERT_TRUE(BookListSigningKey().required);
  testing::CheckPromisedFiles(/*keyed=*/true);
}

}  // namespace
}  // namespace tarvolin
