/*
 * Opens requests to one URL through the shared transfer session and reads reply bodies to their
 * end. Open splits the URL, takes the session's connection to its host, and keeps the path, the
 * HTTPS choice and the configured pace. Send then builds each request on that connection, with a
 * User-Agent and an optional range line. DrainBody reads a reply's body and throws the bytes away.
 */
#include "download/http_connection.h"

#include <wininet.h>

#include <vector>

#include "download/internet_session.h"
#include "download/paced_read.h"
#include "download/transfer_rules.h"

namespace tarvolin {
namespace {

// Always from the server, never into the cache, on a kept-alive connection.
constexpr DWORD kRequestFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_KEEP_CONNECTION;

struct UrlParts {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring object;
  bool secure = false;
};

std::optional<UrlParts> Crack(const std::wstring& url) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  // Nonzero lengths with null pointers make InternetCrackUrlW point each part into `url` itself,
  // so the parts are copied into owned strings before returning.
  parts.dwHostNameLength = 1;
  parts.dwUrlPathLength = 1;
  parts.dwExtraInfoLength = 1;
  if (!::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  if (!parts.lpszHostName || parts.dwHostNameLength == 0) return std::nullopt;
  UrlParts result;
  result.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  result.port = parts.nPort;
  if (parts.lpszUrlPath) result.object.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) result.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (result.object.empty()) result.object = L"/";
  result.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return result;
}

}  // namespace

// Empty when the URL is not HTTP or HTTPS, names no host, or when no session or connection can be
// had.
std::optional<HttpConnection> HttpConnection::Open(const std::wstring& url) {
  std::optional<UrlParts> parts = Crack(url);
  if (!parts) return std::nullopt;
  HttpConnection connection;
  connection.session_ = TransferSession();
  if (!connection.session_) return std::nullopt;
  connection.connection_ = connection.session_->ConnectionTo(parts->host, parts->port);
  if (!connection.connection_) return std::nullopt;
  connection.object_ = parts->object;
  connection.secure_ = parts->secure;
  connection.pace_ = ConfiguredTransferPace();
  return connection;
}

unique_hinternet HttpConnection::Send(const wchar_t* verb, const std::wstring& agent,
                                      const std::wstring& range_header) const {
  DWORD flags = kRequestFlags | (secure_ ? INTERNET_FLAG_SECURE : 0);
  unique_hinternet request(
      ::HttpOpenRequestW(connection_, verb, object_.c_str(), nullptr, nullptr, nullptr, flags, 0));
  // A request that could not be opened comes back empty, as does one whose send fails below, so
  // callers test only the handle.
  if (!request) return request;
  LimitReceiveWait(request.get(), pace_);
  std::wstring headers = L"User-Agent: " + agent + L"\r\n";
  // The caller passes the range line without its line end; an empty one sends no range.
  if (!range_header.empty()) headers += range_header + L"\r\n";
  ::HttpAddRequestHeadersW(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  if (!::HttpSendRequestW(request.get(), nullptr, 0, nullptr, 0)) request.reset();
  return request;
}

// True only when the body ends before more than kDrainLimit bytes are read; a failed or too slow
// read gives false.
bool DrainBody(HINTERNET request, const TransferPace& pace) {
  std::vector<char> piece(static_cast<std::size_t>(kTransferPiece));
  PacedBody body(request, pace);
  // The limit is checked before each read, so up to one piece past kDrainLimit may be read before
  // giving up.
  for (long long read = 0; read <= kDrainLimit;) {
    DWORD got = 0;
    switch (body.Next(piece.data(), static_cast<DWORD>(piece.size()), got)) {
      case PacedBody::Read::kData:
        read += got;
        break;
      case PacedBody::Read::kEnd:
        return true;
      case PacedBody::Read::kFailed:
      case PacedBody::Read::kTooSlow:
        return false;
    }
  }
  return false;
}

}  // namespace tarvolin
