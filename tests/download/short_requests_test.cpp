/*
 * Exercises the short single-request calls (FetchUrl into a string or a MemorySink, PlainGetToFile
 * and PostUrl) against the test publisher, whose faults can slow a reply, cut it or strip its
 * length. Each test sets up its case on the publisher and runs the call. It then checks the result
 * and the body, and where it matters, the publisher's request log or the lines caught by a
 * temporary log sink. SilentListener gives loopback ports that either refuse or accept without
 * answering, for the failure paths.
 */
#include "download/short_requests.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/strings.h"
#include "config/log.h"
#include "download/plain_get.h"
#include "transfer_fixture.h"

namespace tarvolin::testing {
namespace {

using ShortRequestTest = TransferTest;

// A loopback port that takes connections into its queue but never answers.
class SilentListener {
 public:
  // Binds to loopback with port 0 from the zeroed address, so the system picks a free port, reads
  // that port back with getsockname and listens with a queue of 8 without ever accepting. If any
  // step fails, port_ stays 0, which the tests assert against.
  SilentListener() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 && ::listen(socket_, 8) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  // Closes before WSACleanup to balance the constructor's WSAStartup; Close may already have run,
  // and the INVALID_SOCKET check skips a second close.
  ~SilentListener() {
    Close();
    ::WSACleanup();
  }
  void Close() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
    socket_ = INVALID_SOCKET;
  }
  unsigned short port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

// The same body is read through both servers, yet the publisher's log must hold a single
// MyDownload request carrying no Range, so that body arrived in one plain GET.
TEST_F(ShortRequestTest, FetchUrlReadsTheWholeBody) {
  const std::string bytes = PatternBytes(300001, 21);  // several pieces and a short tail
  Publish("/fetch/list.xml", bytes);
  for (const std::wstring& base : {PublisherUrl(), NginxUrl()}) {
    std::string body;
    ASSERT_TRUE(FetchUrl(UrlOf(base, "/fetch/list.xml"), body, body_caps::kList)) << ::testing::PrintToString(base);
    EXPECT_TRUE(body == bytes) << "got " << body.size() << " bytes";
  }
  auto requests = RequestsBy("MyDownload");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "");
}

TEST_F(ShortRequestTest, FetchUrlSurvivesAStreamThatArrivesInDribbles) {
  const std::string bytes = PatternBytes(5000, 22);
  Publish("/fetch/slow.txt", bytes);
  ASSERT_TRUE(SetFault(R"({"path": "/fetch/slow.txt", "fault": "rate", "rate": 20000})"));
  std::string body;
  ASSERT_TRUE(FetchUrl(UrlOf(PublisherUrl(), "/fetch/slow.txt"), body, body_caps::kList));
  EXPECT_TRUE(body == bytes) << "got " << body.size() << " of " << bytes.size() << " bytes";
}

// Three failures: an absent path whose error page must not reach the sink, a body cut after 70000
// of its 200000 bytes, and loopback port 1, where nothing is expected to answer.
TEST_F(ShortRequestTest, FetchUrlRefusesErrorPagesAndBrokenBodies) {
  Publish("/fetch/cut.bin", PatternBytes(200000, 23));
  ASSERT_TRUE(SetFault(R"({"path": "/fetch/cut.bin", "fault": "drop_after", "bytes": 70000})"));
  MemorySink sink;
  EXPECT_FALSE(FetchUrl(UrlOf(PublisherUrl(), "/fetch/absent.xml"), sink, body_caps::kList));
  EXPECT_EQ(sink.Length(), 0) << "an error page is not handed to the sink";
  std::string body;
  EXPECT_FALSE(FetchUrl(UrlOf(PublisherUrl(), "/fetch/cut.bin"), body, body_caps::kList));
  EXPECT_FALSE(FetchUrl(L"http://127.0.0.1:1/nothing", body, body_caps::kList));
}

// The reply's non-ASCII text must come back as the same wide characters, replacing the earlier
// content of response.
TEST_F(ShortRequestTest, PostUrlReturnsTheConfiguredReplyAsText) {
  ASSERT_TRUE(SetPostReply(R"({"path": "/post/answer.aspx", "status": 200, "body": "ok \u00e9\u4e66"})"));
  std::wstring response = L"previous";
  EXPECT_EQ(PostUrl(UrlOf(PublisherUrl(), "/post/answer.aspx?id=12&mode=a"), response, body_caps::kPushAnswer),
            kPostOk);
  EXPECT_EQ(response, L"ok \u00e9\u4e66");

  auto log = PublisherLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/post/answer.aspx?id=12&mode=a") << "parameters travel in the query";
  EXPECT_EQ(log[0].body, "");
}

// The lines the log received while a test ran.
std::mutex logged_guard;
// Filled by KeepLogLine through a ScopedLogSink. TakeLogLines swaps the vector out under the same
// lock, so each check counts only the lines logged since the previous take.
std::vector<std::wstring> logged;
void KeepLogLine(const std::wstring& text) {
  std::lock_guard<std::mutex> hold(logged_guard);
  logged.push_back(text);
}
std::vector<std::wstring> TakeLogLines() {
  std::lock_guard<std::mutex> hold(logged_guard);
  return std::exchange(logged, {});
}

// A body held in memory (or read into it next) has a cap: one byte beyond it
// is refused, with one log line, whether the reply names its length or not.
TEST_F(ShortRequestTest, BodiesBeyondTheirCapAreRefusedWithOneLogLine) {
  ScopedLogSink sink(&KeepLogLine);
  // Empties lines left by an earlier test, since the store is shared by the whole file.
  TakeLogLines();
  constexpr std::int64_t kCap = body_caps::kSignature;
  const std::string exact = PatternBytes(kCap, 31), over = PatternBytes(kCap + 1, 32);
  struct Case {
    const char* what;
    std::string path;
    const std::string& bytes;
    bool named;
    bool taken;
  } cases[] = {
      {"the cap, named", "/cap/exact.bin", exact, true, true},
      {"the cap, unnamed", "/cap/exact_unnamed.bin", exact, false, true},
      {"one byte more, named", "/cap/over.bin", over, true, false},
      {"one byte more, unnamed", "/cap/over_unnamed.bin", over, false, false},
  };
  const std::wstring file = configuration_ / L"fetched.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Publish(c.path, c.bytes);
    const std::string post_path = "/post" + c.path;
    // The POST reply is as long as the case's body, so PostUrl meets the cap at the same length;
    // 'p' needs no escaping inside the JSON string.
    const std::string answer_body(c.bytes.size(), 'p');
    ASSERT_TRUE(SetPostReply(R"({"path": ")" + post_path + R"(", "status": 200, "body": ")" + answer_body + R"("})"));
    // With no_length on both paths the replies name no length, so the cap can only be met while
    // reading.
    if (!c.named) {
      for (const std::string& path : {c.path, post_path})
        ASSERT_TRUE(SetFault("{\"path\": \"" + path + "\", \"fault\": \"no_length\"}"));
    }
    // A refused body logs exactly one line per call; a taken one logs none.
    const std::size_t refusals = c.taken ? 0 : 1;

    std::string body;
    EXPECT_EQ(FetchUrl(UrlOf(PublisherUrl(), c.path), body, kCap), c.taken);
    EXPECT_EQ(TakeLogLines().size(), refusals) << "fetch";
    if (c.taken) EXPECT_TRUE(body == c.bytes);

    EXPECT_EQ(PlainGetToFile(UrlOf(PublisherUrl(), c.path), file, L"test", kCap) == PlainGetResult::Ok, c.taken);
    EXPECT_EQ(TakeLogLines().size(), refusals) << "plain get";
    if (c.taken) EXPECT_TRUE(ReadWholeFile(file) == c.bytes);

    std::wstring answer = L"previous";
    EXPECT_EQ(PostUrl(UrlOf(PublisherUrl(), post_path), answer, kCap) == kPostOk, c.taken);
    EXPECT_EQ(TakeLogLines().size(), refusals) << "post";
    // A refused post leaves the answer empty rather than holding "previous".
    EXPECT_EQ(answer.size(), c.taken ? c.bytes.size() : 0u);
  }
}

// A head that names more than the cap is enough: none of the body is read,
// however slowly it would come.
TEST_F(ShortRequestTest, ABodyNamedBeyondItsCapIsRefusedUnread) {
  // One byte over kCap and slowed by the rate fault: the refusal comes from the named length
  // alone, so the sink stays empty and the test does not wait for the body.
  constexpr std::int64_t kCap = 64 * 1024;
  Publish("/cap/dribble.bin", PatternBytes(kCap + 1, 33));
  ASSERT_TRUE(SetFault(R"({"path": "/cap/dribble.bin", "fault": "rate", "rate": 100000})"));
  MemorySink sink;
  EXPECT_FALSE(FetchUrl(UrlOf(PublisherUrl(), "/cap/dribble.bin"), sink, kCap));
  EXPECT_EQ(sink.Length(), 0);
}

// A server that never ends its body is left as soon as the cap is passed,
// not read to its end.
TEST_F(ShortRequestTest, AnEndlessBodyIsLeftAtItsCap) {
  ScopedLogSink sink(&KeepLogLine);
  const std::string endless = "/generated/1073741824/endless.bin";
  ASSERT_TRUE(SetFault(R"({"path": ")" + endless + R"(", "fault": "no_length"})"));
  std::string body;
  // With no length named, FetchUrl must stop once the kList cap is passed, logging one line.
  EXPECT_FALSE(FetchUrl(UrlOf(PublisherUrl(), endless), body, body_caps::kList));
  EXPECT_EQ(TakeLogLines().size(), 1u);
  ::Sleep(1000);  // the server notices the closed connection
  auto requests = RequestsBy("MyDownload");
  ASSERT_EQ(requests.size(), 1u);
  // The publisher's count of bytes sent for that one request must stay under 64 MiB.
  EXPECT_LT(requests[0].sent, 64ll << 20) << "of " << requests[0].length;
}

// 12002 is the only code here mapped to kPostTimedOut; the other codes and 0 map to kPostFailed.
TEST(PostResultTest, OnlyTheTimeOutErrorCountsAsTimedOut) {
  EXPECT_EQ(PostResultForInternetError(12002), kPostTimedOut);
  for (unsigned long error : {12029ul, 12030ul, 12007ul, 0ul}) EXPECT_EQ(PostResultForInternetError(error), kPostFailed);
}

TEST_F(ShortRequestTest, PostUrlFailsCleanlyWithoutAUsableServer) {
  std::wstring response = L"previous";
  // An ftp URL and text that is no URL both fail; the first call also shows response is cleared
  // even on failure.
  EXPECT_EQ(PostUrl(L"ftp://127.0.0.1/file", response, body_caps::kPushAnswer), kPostFailed);
  EXPECT_EQ(response, L"") << "the response is emptied first";
  EXPECT_EQ(PostUrl(L"not a url", response, body_caps::kPushAnswer), kPostFailed);

  // Takes a free port and then closes it, so the next post finds nothing listening there.
  SilentListener closed;
  unsigned short closed_port = closed.port();
  ASSERT_NE(closed_port, 0);
  closed.Close();
  EXPECT_EQ(PostUrl(FormatWide(L"http://127.0.0.1:%u/x", closed_port), response, body_caps::kPushAnswer), kPostFailed);

  // A server that accepts and never answers: the time-outs end the wait.
  // (Windows reports the time-out itself; Wine reports it as an aborted
  // connection, so either failure code is accepted here.)
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  response = L"previous";
  int silent_result = PostUrl(FormatWide(L"http://127.0.0.1:%u/x", silent.port()), response, body_caps::kPushAnswer);
  EXPECT_TRUE(silent_result == kPostTimedOut || silent_result == kPostFailed) << silent_result;
  EXPECT_EQ(response, L"");
}

}  // namespace
}  // namespace tarvolin::testing
