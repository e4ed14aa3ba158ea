// Decisions of the download scheduler that need no network or window: file
// addresses, which records are fetched, and the queue's wait rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolin {

// The record's own URL, or the template with "{listurl-base}" and "{filename}"
// filled in; backslashes become slashes, doubled slashes are collapsed, and the
// scheme's "//" is restored.
std::wstring BuildFileUrlFrom(const std::wstring& record_url, const std::wstring& record_path,
                              const std::wstring& url_template, const std::wstring& list_url_base);

// A patch's address: an http or https address as it stands, anything else
// relative to the list's folder like a file's path.
std::wstring PatchUrlFrom(const std::wstring& patch_url, const std::wstring& list_url_base);

// Records that are not fetched: deletions, bits 0x10 and 0x20, and the
// description and task markers.
bool IsFetchedAction(std::uint32_t action);

// Whether the queue must wait before starting the file at `position` (0-based).
bool QueueMustWait(int position, int done_since_start, int errors, int files_at_once);

// How long one download pass may take, from [Tarvolin] DownloadTimeOut
// (seconds): within its bounds, the default where it is empty or not a
// positive number. Past it every transfer still running ends as failed and the
// next pass retries those files.
//
// The default has to let every reader finish, however slow the line: a pass
// cut short starts its files again in the next one. The benchmark's slowest
// server gives 2 MiB/s per connection, and its largest download, the 512 MiB
// file, takes 256 s on one such connection; four hours let that file through
// a line of 36 KiB/s (under 300 kbit/s, about 1/56 of one benchmark
// connection), and the 200 files (some 200 MiB) of its silent update through
// one of 14 KiB/s. A server that trickles just fast enough never to be given
// up as stalled holds a reader four hours per pass at most.
inline constexpr std::int64_t kDefaultPassSeconds = 4 * 60 * 60;
inline constexpr std::int64_t kLongestPassSeconds = 7 * 24 * 60 * 60;
std::int64_t PassSeconds(std::wstring_view setting);

}  // namespace tarvolin
