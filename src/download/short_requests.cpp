/*
 * Makes two kinds of short requests through plain sessions. FetchUrl opens a whole URL with an
 * Accept header. PostUrl splits the URL, gets the session's connection to the host and sends a
 * bodiless POST with five-second time-outs. Both read through ReadCappedBody, but a fetch needs
 * the whole body, while a post takes a cut body as its answer. Post errors are mapped from the
 * thread's last Internet error, so PostFailure must run straight after the call that failed.
 */
#include "download/short_requests.h"

#include <windows.h>
#include <wininet.h>

#include <optional>
#include <vector>

#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "download/http_reply.h"
#include "download/internet_session.h"
#include "download/reply_body.h"
#include "download/transfer_rules.h"

namespace tarvolin {
namespace {

constexpr wchar_t kFetchAgent[] = L"MyDownload";
constexpr wchar_t kFetchHeaders[] = L"Accept: */*\r\n\r\n";
constexpr wchar_t kPostAgent[] = L"Tarvolin";
constexpr wchar_t kPostVerb[] = L"POST";
constexpr wchar_t kAcceptHeader[] = L"Accept: */*";
constexpr wchar_t kFormContentHeader[] = L"Content-Type: application/x-www-form-urlencoded";
// Used for every time-out option, on session, connection and request alike.
constexpr DWORD kPostTimeoutMs = 5000;
constexpr DWORD kPostConnectRetries = 1;

// A reply without a status (not HTTP) counts as success: the open was the test.
bool IsSuccessStatus(HINTERNET request) {
  // ReplyStatus gives 0 when there is no status. A 204 passes; a 301 or 404 fails.
  unsigned long code = ReplyStatus(request);
  return code == 0 || (code >= 200 && code < 300);
}

void SetNumberOption(HINTERNET handle, DWORD option, DWORD value) {
  ::InternetSetOptionW(handle, option, &value, sizeof value);
}

void SetTimeouts(HINTERNET handle) {
  for (DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                       INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
    SetNumberOption(handle, option, kPostTimeoutMs);
  }
  SetNumberOption(handle, INTERNET_OPTION_CONNECT_RETRIES, kPostConnectRetries);
}

struct UrlParts {
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  std::wstring server;
  INTERNET_PORT port = 0;
  std::wstring object;  // path and query
};

bool CrackUrl(const std::wstring& url, UrlParts& parts) {
  // The host buffer holds the longest host name plus a null. Path and extra info can be no longer
  // than the URL itself, so each gets the URL's length plus a null.
  std::vector<wchar_t> host(INTERNET_MAX_HOST_NAME_LENGTH + 1), path(url.size() + 1), extra(url.size() + 1);
  URL_COMPONENTSW components{};
  components.dwStructSize = sizeof components;
  components.lpszHostName = host.data();
  components.dwHostNameLength = static_cast<DWORD>(host.size());
  components.lpszUrlPath = path.data();
  components.dwUrlPathLength = static_cast<DWORD>(path.size());
  components.lpszExtraInfo = extra.data();
  components.dwExtraInfoLength = static_cast<DWORD>(extra.size());
  // Given buffers and their sizes, InternetCrackUrlW copies each part into them.
  if (!::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &components)) return false;
  parts.scheme = components.nScheme;
  parts.server = host.data();
  parts.port = components.nPort;
  parts.object = std::wstring(path.data()) + extra.data();
  if (parts.object.empty()) parts.object = L"/";
  return true;
}

// Reads GetLastError, so nothing may run between the failed call and this one.
int PostFailure() { return PostResultForInternetError(::GetLastError()); }

}  // namespace

bool FetchUrl(const std::wstring& url, ByteSink& sink, std::int64_t cap) {
  std::shared_ptr<InternetSession> session = PlainSession(kFetchAgent);
  if (!session) return false;
  unique_hinternet request(
      ::InternetOpenUrlW(session->handle(), url.c_str(), kFetchHeaders, static_cast<DWORD>(-1), INTERNET_FLAG_NO_CACHE_WRITE, 0));
  // An error page is not the document that was asked for.
  if (!request || !IsSuccessStatus(request.get())) return false;
  // A cut body, an over-cap body and a read or write failure all give false.
  return ReadCappedBody(request.get(), sink, cap, url) == BodyOutcome::kWhole;
}

bool FetchUrl(const std::wstring& url, std::string& body, std::int64_t cap) {
  MemorySink sink;
  if (!FetchUrl(url, sink, cap)) return false;
  body = sink.bytes();
  return true;
}

int PostUrl(const std::wstring& url, std::wstring& response, std::int64_t cap) {
  response.clear();
  UrlParts parts;
  if (!CrackUrl(url, parts)) return kPostFailed;
  // A URL that cannot be split, or whose scheme is neither http nor https, fails before any
  // session is opened.
  if (parts.scheme != INTERNET_SCHEME_HTTP && parts.scheme != INTERNET_SCHEME_HTTPS) return kPostFailed;
  const bool secure = parts.scheme == INTERNET_SCHEME_HTTPS;

  // The session of posts carries their short time-outs.
  std::shared_ptr<InternetSession> session = PlainSession(kPostAgent, L"post", SetTimeouts);
  if (!session) return PostFailure();
  HINTERNET connection = session->ConnectionTo(parts.server, parts.port);
  if (!connection) return PostFailure();
  // KEEP_CONNECTION lets the socket be used again; RELOAD and NO_CACHE_WRITE keep the cache out of
  // the post.
  DWORD request_flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION |
                        (secure ? INTERNET_FLAG_SECURE : 0);
  unique_hinternet request(::HttpOpenRequestW(connection, kPostVerb, parts.object.c_str(), nullptr, nullptr,
                                              nullptr, request_flags, 0));
  if (!request) return PostFailure();
  // Set on every level: not every Internet layer hands them down from the session.
  SetTimeouts(connection);
  SetTimeouts(request.get());
  // ADD_IF_NEW leaves a header alone when the request already has one of that name.
  for (const wchar_t* header : {kAcceptHeader, kFormContentHeader}) {
    ::HttpAddRequestHeadersW(request.get(), header, static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW);
  }
  // The request is sent with no extra headers and no body.
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) return PostFailure();

  MemorySink body;
  switch (ReadCappedBody(request.get(), body, cap, url)) {
    case BodyOutcome::kOverCap:
      // An over-cap body is kPostFailed whatever the last error says, and `response` stays empty.
      return kPostFailed;
    case BodyOutcome::kReadFailed:
      return PostFailure();
    case BodyOutcome::kWhole:
    case BodyOutcome::kCut:  // as before: what came is the answer
    case BodyOutcome::kWriteFailed:
      break;
  }
  // The bytes are decoded as UTF-8 only once the outcome has not made the post fail.
  response = Utf8ToWide(body.bytes());
  return kPostOk;
}

int PostResultForInternetError(unsigned long error) {
  // Only kInternetTimeoutError gives kPostTimedOut.
  return error == kInternetTimeoutError ? kPostTimedOut : kPostFailed;
}

}  // namespace tarvolin
