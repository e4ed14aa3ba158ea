// Reading an update list file (the server's list or the installed copy) into
// record arrays.
//
// Thread affinity: called on the check thread; it initialises COM there if the
// thread has not. Appends take the record-array lock because other threads read
// the arrays meanwhile.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updatelist/list_values.h"
#include "updatelist/update_record.h"

namespace tarvolin {

// The list of what is installed, in the application folder.
inline constexpr wchar_t kInstalledListName[] = L"tarvolin.xml";

// The address pattern of files whose record carries no URL of its own
// (kDefaultFileUrlTemplate until a remote list names one). Process-wide; the
// downloader expands its placeholders.
std::wstring FileUrlTemplate();
void SetFileUrlTemplate(const std::wstring& url_template);

// The English text of the box shown when a loaded list cannot be walked.
inline constexpr wchar_t kListFormatErrorText[] = L"The xml file format error!";
inline constexpr wchar_t kListFormatErrorCaption[] = L"Tarvolin";

// Parses the list at `list_path` and appends its records to `records`.
// `as_remote`: the server's list (reads "fileurl", and the error box names the
// configured list URL) rather than the installed copy. True when the document
// was loaded and walked completely; records appended before a failure stay.
// A server's list with a file path that leaves the download folder is refused
// whole: it appends nothing, returns false and, when `refused_path` is given,
// names that path there, so that the caller can fail as for a list it could
// not fetch rather than take the list for an empty one.
bool LoadUpdateList(const std::wstring& list_path, std::vector<updatefileinfo>& records, bool as_remote,
                    std::optional<std::wstring>* refused_path = nullptr);

// The same for a list held in memory: the exact bytes of a file read once and
// verified by the caller, so that what was verified is what is parsed. Nothing
// is read from or written to disk; `name` names the list in log lines. With
// `saved_form`, that receives the list as LoadUpdateList leaves it on disk
// (without its one-time identifier).
bool ParseUpdateList(std::string_view bytes, const std::wstring& name, std::vector<updatefileinfo>& records,
                     bool as_remote, std::string* saved_form = nullptr,
                     std::optional<std::wstring>* refused_path = nullptr);

}  // namespace tarvolin
