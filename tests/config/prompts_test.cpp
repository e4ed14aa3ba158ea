// Questions to the reader: one handler answers them all, the real box unless
// a test puts its own in place, and a worker's question goes unasked once
// nobody waits for it.
#include "config/prompts.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/ui_automation.h"

namespace tarvolin {
namespace {

struct Asked {
  std::wstring text;
  std::wstring caption;
  UINT style = 0;
};

// Puts a recording handler in place for one test and the previous one back.
class PromptsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetPromptHandler([this](const Prompt& prompt) {
      asked_.push_back({prompt.text, prompt.caption, prompt.style});
      return answer_;
    });
  }
  void TearDown() override { SetPromptHandler(previous_); }

  PromptHandler previous_;
  std::vector<Asked> asked_;
  int answer_ = IDNO;
};

TEST_F(PromptsTest, TheHandlerInPlaceAnswers) {
  EXPECT_EQ(AskReader({nullptr, L"Replace it?", L"Prompt", MB_YESNO | MB_ICONQUESTION}), IDNO);
  answer_ = IDRETRY;
  EXPECT_EQ(AskReaderWhile({nullptr, L"Locked", L"Prompt", MB_RETRYCANCEL}, [] { return true; }), IDRETRY);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[0].text, L"Replace it?");
  EXPECT_EQ(asked_[0].caption, L"Prompt");
  EXPECT_EQ(asked_[0].style, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(asked_[1].style, static_cast<UINT>(MB_RETRYCANCEL));
}

TEST_F(PromptsTest, NobodyWaitingMeansNoQuestionAndCancel) {
  answer_ = IDOK;
  EXPECT_EQ(AskReaderWhile({nullptr, L"The list is damaged", L"book.exe", MB_OK}, [] { return false; }), IDCANCEL);
  EXPECT_TRUE(asked_.empty());
}

TEST_F(PromptsTest, WithoutAHandlerTheRealBoxAsks) {
  SetPromptHandler({});
  testing::DialogAnswerer boxes(L"Prompts test caption", IDYES);
  EXPECT_EQ(AskReader({nullptr, L"Shown for real?", L"Prompts test caption", MB_YESNO}), IDYES);
  ASSERT_EQ(boxes.Seen().size(), 1u);
  EXPECT_EQ(boxes.Seen()[0].text, L"Shown for real?");
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
}  // namespace tarvolin
