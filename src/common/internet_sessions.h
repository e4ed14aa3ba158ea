// The run's Internet sessions and their connection handles. A session is
// opened at its first use and kept for the rest of the run, together with one
// connection handle per server, so that every request of the run goes out
// through the same session and the platform's pool of kept-alive sockets
// serves them all: the files of a pass, the list retrieval, the configuration
// refresh and the short requests.
//
// Threads: every member may be called from any thread.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/unique_handle.h"

namespace tarvolin {

class InternetSession {
 public:
  explicit InternetSession(unique_hinternet session) : session_(std::move(session)) {}
  InternetSession(const InternetSession&) = delete;
  InternetSession& operator=(const InternetSession&) = delete;

  HINTERNET handle() const { return session_.get(); }

  // The session's HTTP connection handle for host:port, opened at the first
  // request for that server and kept; null when it cannot be opened.
  HINTERNET ConnectionTo(const std::wstring& host, INTERNET_PORT port);

 private:
  unique_hinternet session_;
  std::mutex guard_;
  // Declared after the session: closed before it.
  std::map<std::pair<std::wstring, INTERNET_PORT>, unique_hinternet> connections_;
};

// Sessions by what they were opened with (their agent, proxy and options, as
// one key). A caller that holds a session keeps it open after the table has
// replaced it.
class InternetSessionTable {
 public:
  using Opener = std::function<unique_hinternet()>;

  // The session kept under `key`, or a fresh one from `open`, kept when it
  // opened. A session opened under another key for the same `kind` is
  // forgotten: its settings changed. Null when `open` gives no handle.
  std::shared_ptr<InternetSession> Find(const std::wstring& kind, const std::wstring& key, const Opener& open);

  // Forgets every session; those still held stay open until let go.
  void Clear();

 private:
  struct Kept {
    std::wstring key;
    std::shared_ptr<InternetSession> session;
  };
  std::mutex guard_;
  std::map<std::wstring, Kept> by_kind_;
};

}  // namespace tarvolin
