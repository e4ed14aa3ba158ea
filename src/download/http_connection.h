// The run's transfer session and its connection handle for the host of a URL,
// from which every request of a download is opened. Requests whose bodies are
// read to their end hand their sockets back to the platform's pool, so the
// next request of the run goes out on a connection that is already open.
//
// Threads: Send may be called from several threads at once; each request
// handle belongs to the thread that asked for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/internet_sessions.h"
#include "common/unique_handle.h"
#include "download/transfer_rules.h"

namespace tarvolin {

class HttpConnection {
 public:
  // Nothing when the URL is not http(s) or the session cannot be opened (a
  // malformed proxy setting among others; it is reported there).
  static std::optional<HttpConnection> Open(const std::wstring& url);

  HttpConnection(HttpConnection&&) = default;
  HttpConnection& operator=(HttpConnection&&) = default;

  // A request for the URL's object, sent with its own User-Agent and, when
  // `range_header` is not empty, that header. Null when it could not be sent;
  // its reply head is then unknown and the caller may try again. It waits for
  // each part of its reply at most the pace's window.
  unique_hinternet Send(const wchar_t* verb, const std::wstring& agent, const std::wstring& range_header) const;

  // The pace every reply of this connection is held to, read from the
  // configuration when the connection was opened.
  const TransferPace& pace() const { return pace_; }

 private:
  HttpConnection() = default;

  TransferPace pace_;

  std::shared_ptr<InternetSession> session_;
  HINTERNET connection_ = nullptr;  // the session's, open while it is held
  std::wstring object_;          // path and query
  bool secure_ = false;
};

// Reads a request's body to its end into nothing: used only for the short
// bodies of replies that are not used (an error page, a one-byte probe), so
// the socket can go back to the pool. False when the body did not end well,
// fell behind `pace`, or went on past kDrainLimit bytes (then the socket is
// not worth the wait).
inline constexpr long long kDrainLimit = 256 * 1024;
bool DrainBody(HINTERNET request, const TransferPace& pace);

}  // namespace tarvolin
