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

#include "common/ini_text.h"

namespace tarvolin {

// The signed files whose freshness is recorded, each with its own highest serial.
enum class ListRole { kList, kTemplate, kConfiguration };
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

// The same for a configuration (its signature already verified): its
// "[Stamp]" section's serial and expires, and its EBookID, which must be this
// book's, the one built into the program. A refusal is logged with `url`.
bool AcceptFreshConfiguration(const std::wstring& url, const IniText& configuration);

}  // namespace tarvolin
