#include "download/paced_read.h"

#include <algorithm>

#include "config/settings.h"

namespace tarvolin {

TransferPace ConfiguredTransferPace() {
  return PaceFromSettings(ReadSetting(sections::kTarvolin, L"StallTimeOut"),
                          ReadSetting(sections::kTarvolin, L"StallBytes"));
}

void LimitReceiveWait(HINTERNET request, const TransferPace& pace) {
  DWORD wait_ms = static_cast<DWORD>(pace.window_ms);
  ::InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &wait_ms, sizeof wait_ms);
}

PacedBody::PacedBody(HINTERNET request, const TransferPace& pace) : request_(request), watch_(pace, NowMs()) {}

PacedBody::Read PacedBody::Next(char* buffer, DWORD size, DWORD& got) {
  got = 0;
  const std::int64_t start = NowMs();
  // On a slow line the buffer is handed over part full now and then, so the
  // caller can report progress and see whether the transfer is to stop.
  while (got < size && !stop_ && (got == 0 || NowMs() - start < kLongestFillMs))
    got += ReadArrived(buffer + got, size - got);
  if (got > 0) return Read::kData;
  return *stop_;
}

DWORD PacedBody::ReadArrived(char* buffer, DWORD size) {
  // Asking what has arrived waits for the first byte (at most the receive
  // time-out); reading no more than that never waits.
  DWORD arrived = 0, got = 0;
  const bool answered = ::InternetQueryDataAvailable(request_, &arrived, 0, 0) &&
                        ::InternetReadFile(request_, buffer, std::min(arrived, size), &got);
  // The receive time-out is the pace's window: silence for all of it is too slow.
  const bool timed_out = !answered && ::GetLastError() == ERROR_INTERNET_TIMEOUT;
  if (!answered) got = 0;
  if (!watch_.Moved(got, NowMs()) || timed_out) {
    stop_ = Read::kTooSlow;
  } else if (!answered) {
    stop_ = Read::kFailed;
  } else if (got == 0) {
    stop_ = Read::kEnd;
  }
  return got;
}

}  // namespace tarvolin
