#include "config/prompts.h"

#include "common/process_state.h"
#include "config/log.h"

namespace tarvolin {

int ShowMessageBox(const Prompt& prompt) {
  return ::MessageBoxW(prompt.owner, prompt.text.c_str(), prompt.caption.empty() ? nullptr : prompt.caption.c_str(),
                       prompt.style);
}

int AskReader(const Prompt& prompt) {
  PromptHandler handler = PromptHandlerOfProcess();
  return handler ? handler(prompt) : ShowMessageBox(prompt);
}

int AskReaderWhile(const Prompt& prompt, const std::function<bool()>& still_waited) {
  if (!still_waited()) {
    WriteLog(L"not shown, nobody waits for it any more: " + prompt.text);
    return IDCANCEL;
  }
  return AskReader(prompt);
}

PromptHandler SetPromptHandler(PromptHandler handler) {
  PromptHandler replaced = PromptHandlerOfProcess();
  SetPromptHandlerOfProcess(std::move(handler));
  return replaced;
}

}  // namespace tarvolin
