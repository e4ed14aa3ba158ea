// Every question and notice the program puts to the reader goes through one
// place: a message box with the program's own texts, captions and buttons.
// No layer calls the message box itself, so a test may put its own answers in
// place of the reader's (SetPromptHandler), and a worker can ask only while
// someone still waits for its answer.
//
// Threads: AskReader may be called from any thread; the box is modal to the
// caller's thread (and to `owner`, when given).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <type_traits>

namespace tarvolin {

struct Prompt {
  HWND owner = nullptr;
  std::wstring text;
  // Empty: the system's own caption ("Error").
  std::wstring caption;
  // The MB_ buttons and icon.
  UINT style = MB_OK;
};

// The reader's answer: IDOK, IDYES, IDNO, IDRETRY, IDCANCEL, ...
using PromptHandler = std::function<int(const Prompt&)>;

// Shows the real message box and waits for the reader.
int ShowMessageBox(const Prompt& prompt);
// (The handler type is spelled out where the process keeps it.)
static_assert(std::is_same_v<PromptHandler, std::function<int(const Prompt&)>>);

// Asks through the handler of the process (ShowMessageBox unless replaced).
int AskReader(const Prompt& prompt);

// The same for a worker whose caller may stop waiting: when `still_waited`
// is false, nothing is shown, the log is told, and the answer is IDCANCEL.
int AskReaderWhile(const Prompt& prompt, const std::function<bool()>& still_waited);

// Replaces the handler; an empty one puts ShowMessageBox back. Returns the
// handler it replaced.
PromptHandler SetPromptHandler(PromptHandler handler);

}  // namespace tarvolin
