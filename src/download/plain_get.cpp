/*
 * Downloads one URL into a file through the plain session of the given agent. The reply must pass
 * IsSuccessReply before the file is created. ReadCappedBody's outcome then becomes Ok, a file
 * failure or a transfer failure.
 */
#include "download/plain_get.h"

#include <windows.h>
#include <wininet.h>

#include "common/unique_handle.h"
#include "download/byte_sink.h"
#include "download/internet_session.h"

namespace tarvolin {
namespace {

bool IsSuccessReply(HINTERNET request) {
  DWORD code = 0, size = sizeof code;
  if (!::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &size, nullptr))
    return true;  // not HTTP (file:, ftp:): the open itself was the test
  // Only exactly 200 passes; a 204 or 206 is a failed URL.
  return code == 200;
}

}  // namespace

PlainGetResult PlainGetToFile(const std::wstring& url, const std::wstring& path, const std::wstring& agent,
                              std::int64_t cap) {
  std::shared_ptr<InternetSession> session = PlainSession(agent);
  if (!session) return PlainGetResult::UrlFailed;
  // RELOAD sends the request to the server rather than answering it from the cache, and nothing
  // read is written to the cache.
  unique_hinternet request(::InternetOpenUrlW(session->handle(), url.c_str(), nullptr, 0,
                                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
  if (!request || !IsSuccessReply(request.get())) return PlainGetResult::UrlFailed;

  FileSink file(path);
  if (!file.is_open()) return PlainGetResult::FileFailed;
  switch (ReadCappedBody(request.get(), file, cap, url)) {
    case BodyOutcome::kWhole:
      return PlainGetResult::Ok;
    case BodyOutcome::kWriteFailed:
      return PlainGetResult::FileFailed;
    case BodyOutcome::kCut:
    // A cut, over-cap or failed read all become TransferFailed.
    case BodyOutcome::kOverCap:
    case BodyOutcome::kReadFailed:
      break;
  }
  return PlainGetResult::TransferFailed;
}

}  // namespace tarvolin
