#include "download/reply_body.h"

#include <optional>
#include <vector>

#include "common/strings.h"
#include "config/log.h"
#include "download/http_reply.h"
#include "download/transfer_rules.h"

namespace tarvolin {
namespace {

constexpr wchar_t kOverCapLog[] = L"reply refused: %ls is longer than %lld bytes";

BodyOutcome RefuseOverCap(std::int64_t cap, const std::wstring& url) {
  WriteLog(FormatWide(kOverCapLog, url.c_str(), static_cast<long long>(cap)));
  return BodyOutcome::kOverCap;
}

}  // namespace

BodyOutcome ReadCappedBody(HINTERNET request, ByteSink& sink, std::int64_t cap, const std::wstring& url) {
  const std::optional<long long> named = ReplyContentLength(request);
  if (named && *named > cap) return RefuseOverCap(cap, url);
  std::vector<char> piece(static_cast<std::size_t>(kTransferPiece));
  std::int64_t received = 0;
  // Only an empty read ends the body: the Internet layer may hand over less
  // than a piece before the end.
  for (;;) {
    DWORD got = 0;
    if (!::InternetReadFile(request, piece.data(), static_cast<DWORD>(piece.size()), &got))
      return BodyOutcome::kReadFailed;
    if (got == 0) break;
    if (got > cap - received) return RefuseOverCap(cap, url);
    if (!sink.Write(piece.data(), got)) return BodyOutcome::kWriteFailed;
    received += got;
  }
  // A connection that closes early also ends in an empty read; the named
  // length tells a cut body from a whole one.
  return !named || *named == received ? BodyOutcome::kWhole : BodyOutcome::kCut;
}

}  // namespace tarvolin
