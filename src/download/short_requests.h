// Short requests that other parts of the program make: a plain GET of a whole
// URL into a sink, and a POST whose parameters travel in the query.
#pragma once

#include <cstdint>
#include <string>

#include "download/byte_sink.h"
#include "download/reply_body.h"

namespace tarvolin {

// True when the whole body of a successful (2xx) reply went into the sink;
// a body cut short of its Content-Length, or longer than `cap` bytes (one of
// download/reply_body.h's caps), is a failure.
bool FetchUrl(const std::wstring& url, ByteSink& sink, std::int64_t cap);
// The same into memory.
bool FetchUrl(const std::wstring& url, std::string& body, std::int64_t cap);

enum PostResult : int { kPostOk = 0, kPostFailed = 1, kPostTimedOut = 2 };

// The Internet layer's error for a request that timed out.
inline constexpr unsigned long kInternetTimeoutError = 12002;
// kPostTimedOut for a time-out, kPostFailed for any other error.
int PostResultForInternetError(unsigned long error);

// Sends an empty-bodied POST to an http: or https: URL with 5-second
// time-outs. `response` receives the reply body, read as UTF-8; a body longer
// than `cap` bytes is refused (kPostFailed, nothing in `response`).
int PostUrl(const std::wstring& url, std::wstring& response, std::int64_t cap);

}  // namespace tarvolin
