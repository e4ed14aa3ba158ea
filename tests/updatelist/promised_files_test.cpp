// A book without a signing key: a record's length and digest are checked
// when it gives them, and MD5 still counts.
#include "promised_files.h"

#include "updatelist/list_signature.h"

namespace tarvolin {
namespace {

TEST(PromisedFiles, WithoutAKeyWhatTheRecordGivesIsChecked) {
  ASSERT_FALSE(BookListSigningKey().required);
  testing::CheckPromisedFiles(/*keyed=*/false);
}

}  // namespace
}  // namespace tarvolin
