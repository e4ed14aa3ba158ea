/*
 * Opens and shares the run's Internet sessions through InternetSessions().Find, which is given a
 * kind, a key and an opener for the session. Transfers read [Tarvolin] Proxy on every call. An
 * empty setting uses the system's settings under an empty key. A parsable setting opens a proxy
 * session keyed by the proxy and user settings, so a change to either makes a different key. Plain
 * sessions carry their agent and options name in the kind instead.
 */
#include "download/internet_session.h"

#include <wininet.h>

#include "common/process_state.h"
#include "common/strings.h"
#include "config/prompts.h"
#include "config/settings.h"
#include "download/transfer_rules.h"

namespace tarvolin {
namespace {

constexpr wchar_t kProxyKey[] = L"Proxy";
constexpr wchar_t kProxyUserKey[] = L"ProxyUser";
// Transfers name themselves in every request's User-Agent header.
constexpr wchar_t kTransferSessionAgent[] = L"down";
constexpr wchar_t kTransferKind[] = L"transfer";

// The length given includes the terminating null of the string.
void SetTextOption(HINTERNET session, DWORD option, const std::wstring& value) {
  ::InternetSetOptionW(session, option, const_cast<wchar_t*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
}

// A session that fails to open comes back null without credentials. The user name is set even when
// it is empty; the password is set only when ParseProxyUser found one.
unique_hinternet OpenThroughProxy(const ProxyAddress& address, const std::wstring& user_setting) {
  unique_hinternet session(
      ::InternetOpenW(kTransferSessionAgent, INTERNET_OPEN_TYPE_PROXY, ProxyString(address).c_str(), nullptr, 0));
  if (!session) return session;
  ProxyCredentials credentials = ParseProxyUser(user_setting);
  SetTextOption(session.get(), INTERNET_OPTION_PROXY_USERNAME, credentials.user);
  if (credentials.password) SetTextOption(session.get(), INTERNET_OPTION_PROXY_PASSWORD, *credentials.password);
  return session;
}

unique_hinternet OpenPreconfigured(const std::wstring& agent) {
  return unique_hinternet(::InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
}

}  // namespace

std::shared_ptr<InternetSession> TransferSession() {
  const std::wstring proxy = ReadSetting(sections::kTarvolin, kProxyKey);
  if (proxy.empty()) {
    return InternetSessions().Find(kTransferKind, L"", [] { return OpenPreconfigured(kTransferSessionAgent); });
  }
  std::optional<ProxyAddress> address = ParseProxySetting(proxy);
  if (!address) {
    // The reader is shown the error on every call made with the malformed setting, and the caller
    // gets no session.
    AskReader({nullptr, kProxySetErrorText, L"", MB_OK});
    return nullptr;
  }
  const std::wstring user = ReadSetting(sections::kTarvolin, kProxyUserKey);
  // The newline keeps proxy and user apart in the key: proxy "h:80" with user "u" gives "h:80\nu".
  return InternetSessions().Find(kTransferKind, proxy + L'\n' + user,
                                 [&] { return OpenThroughProxy(*address, user); });
}

std::shared_ptr<InternetSession> PlainSession(const std::wstring& agent, const std::wstring& options_name,
                                              void (*configure)(HINTERNET)) {
  // The "plain\n" prefix keeps these kinds apart from the transfer kind. The newline between agent
  // and options name keeps agent "ab" with no options apart from agent "a" with options "b".
  return InternetSessions().Find(L"plain\n" + agent + L'\n' + options_name, L"", [&] {
    unique_hinternet session = OpenPreconfigured(agent);
    // `configure` runs only on a session that opened; a failed open returns null untouched.
    if (session && configure) configure(session.get());
    return session;
  });
}

std::wstring NextTransferAgent() { return FormatWide(L"down%ld", NextTransferAgentNumber()); }
std::wstring NextSizeQueryAgent() { return FormatWide(L"querysize%ld", NextSizeQueryAgentNumber()); }

}  // namespace tarvolin
