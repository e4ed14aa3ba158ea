// The Internet sessions that requests go out through: kept for the whole run
// (see InternetSessions()), with the proxy of the configuration file for
// transfers and the system's settings for plain requests.
#pragma once

#include <memory>
#include <string>

#include "common/internet_sessions.h"

namespace tarvolin {

// Shown when [Tarvolin] Proxy has no "host:port" form.
inline constexpr wchar_t kProxySetErrorText[] = L"The proxy set error!";

// The session of ranged transfers. With [Tarvolin] Proxy set, it goes through
// that proxy with the [Tarvolin] ProxyUser credentials; a malformed Proxy shows
// kProxySetErrorText and gives none. A proxy setting that changed since the
// last call gets a fresh session.
std::shared_ptr<InternetSession> TransferSession();

// The session of plain requests whose User-Agent is `agent`, through the
// system's proxy settings; `configure` (optional) sets its options once, when
// it opens. Sessions with the same agent and `options_name` are one session.
std::shared_ptr<InternetSession> PlainSession(const std::wstring& agent, const std::wstring& options_name = L"",
                                              void (*configure)(HINTERNET) = nullptr);

// Agent names of block and stream connections ("down1", "down2", ...) and of
// size queries ("querysize1", ...); each has its own counter for the process.
std::wstring NextTransferAgent();
std::wstring NextSizeQueryAgent();

}  // namespace tarvolin
