#include "common/internet_sessions.h"

namespace tarvolin {

HINTERNET InternetSession::ConnectionTo(const std::wstring& host, INTERNET_PORT port) {
  std::lock_guard<std::mutex> hold(guard_);
  unique_hinternet& connection = connections_[{host, port}];
  if (!connection) {
    connection.reset(
        ::InternetConnectW(session_.get(), host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  }
  return connection.get();
}

std::shared_ptr<InternetSession> InternetSessionTable::Find(const std::wstring& kind, const std::wstring& key,
                                                            const Opener& open) {
  std::lock_guard<std::mutex> hold(guard_);
  auto kept = by_kind_.find(kind);
  if (kept != by_kind_.end() && kept->second.key == key) return kept->second.session;
  unique_hinternet handle = open();
  if (!handle) return nullptr;
  auto session = std::make_shared<InternetSession>(std::move(handle));
  by_kind_[kind] = Kept{key, session};
  return session;
}

void InternetSessionTable::Clear() {
  std::lock_guard<std::mutex> hold(guard_);
  by_kind_.clear();
}

}  // namespace tarvolin
