// The freshness of a signed list: its root's stamp against the highest serial
// this book has accepted for the list's role, kept in the registry where
// neither the configuration refresh nor the cache clean-up reaches: the
// reader's record, and the machine's, which only the administrator run writes
// and which holds it even when the reader's record is gone.
//
// Threads: any.
#pragma once

#include <string>
#include <string_view>

namespace tarvolin {

enum class ListRole { kList, kTemplate };
// Whether the expiry date is judged: uninstall removes what the last list
// accepted put in place, however long ago that was.
enum class ExpiryJudged { kYes, kNo };

// True when the list at `path` (its signature already verified) is for this
// book, not expired and not older than what was accepted before; the highest
// serial then rises to its own. A refusal is logged with `url`.
bool AcceptFreshList(ListRole role, const std::wstring& url, const std::wstring& path);
// The same for a list's bytes held in memory (read once, signature verified).
bool AcceptFreshListBytes(ListRole role, const std::wstring& url, std::string_view bytes,
                          ExpiryJudged expiry = ExpiryJudged::kYes);

}  // namespace tarvolin
