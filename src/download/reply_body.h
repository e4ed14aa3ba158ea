// A whole reply body read into a sink under a cap. The short requests (a
// signature, the probe's reply, an answer to a POST) and the plain GET of a
// list or configuration read through here, and a list fetched by the transfer
// is held to the same cap as its size limit, so that no server can hand the
// program more than a body of its kind needs before it is read into memory.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <cstdint>
#include <string>

#include "download/byte_sink.h"

namespace tarvolin {

// The caps, in bytes. A signature is 64 bytes; the others are many times what
// a real one takes.
namespace body_caps {
inline constexpr std::int64_t kSignature = 1024;
inline constexpr std::int64_t kList = 1024 * 1024;  // lists and template lists, and the configuration
inline constexpr std::int64_t kProbeReply = 1024 * 1024;
inline constexpr std::int64_t kPushAnswer = 256 * 1024;
inline constexpr std::int64_t kBookService = 256 * 1024;
}  // namespace body_caps

enum class BodyOutcome {
  kWhole,        // the body ended, at its Content-Length when it named one
  kCut,          // the connection ended before the named length
  kOverCap,      // longer than the cap (named or sent): refused
  kReadFailed,
  kWriteFailed,
};

// Reads `request`'s body to its end into `sink`. A body longer than `cap`
// bytes is refused as soon as its Content-Length names more or its bytes pass
// the cap, with one log line that names `url`.
BodyOutcome ReadCappedBody(HINTERNET request, ByteSink& sink, std::int64_t cap, const std::wstring& url);

}  // namespace tarvolin
