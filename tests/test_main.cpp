// The entry point of every test program: GoogleTest's own, with the
// process-wide state put back before each test, so that no test sees what an
// earlier one left behind and the tests pass in any order.
#include <gtest/gtest.h>

#include "common/process_state.h"

namespace {

class FreshProcessState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { tarvolin::ResetProcessStateForTests(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
