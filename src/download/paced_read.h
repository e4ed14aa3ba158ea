// Reading a reply's body as it arrives, held to the configured pace
// (TransferPace, download/transfer_rules.h): the platform's own read waits
// until its whole buffer is full, which a server that trickles can put off
// for ever.
//
// Threads: a PacedBody belongs to the thread that reads its request.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <optional>

#include "download/transfer_rules.h"

namespace tarvolin {

// [Tarvolin] StallTimeOut and StallBytes (PaceFromSettings).
TransferPace ConfiguredTransferPace();

// A request waits for its reply's head, and for each piece of its body, at
// most the pace's window.
void LimitReceiveWait(HINTERNET request, const TransferPace& pace);

class PacedBody {
 public:
  enum class Read {
    kData,     // `got` bytes (at least one) are in the buffer
    kEnd,      // the body ended
    kFailed,   // the read failed: the connection was cut or stayed silent a whole window
    kTooSlow,  // fewer than the pace's bytes in its window: given up
  };

  PacedBody(HINTERNET request, const TransferPace& pace);

  // Fills the buffer as the platform's read does, piece by piece as the
  // bytes arrive, and stops early at the end of the body, a failed read, the
  // reply falling behind the pace, or after kLongestFillMs with some bytes.
  // Bytes read before such a stop come first (kData); the stop is the answer
  // of the next call, and of every call after it. A call waits at most the
  // pace's window for its first byte.
  Read Next(char* buffer, DWORD size, DWORD& got);

 private:
  static constexpr std::int64_t kLongestFillMs = 500;

  static std::int64_t NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }
  // One piece of what has arrived, waiting for it at most the receive
  // time-out; nothing when the body stopped (`stop_` says why).
  DWORD ReadArrived(char* buffer, DWORD size);

  HINTERNET request_;
  PaceWatch watch_;
  std::optional<Read> stop_;
};

}  // namespace tarvolin
