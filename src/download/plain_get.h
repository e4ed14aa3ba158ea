// The simplest transfer: one GET into a new file, read in the transfer's pieces.
#pragma once

#include <cstdint>
#include <string>

#include "download/reply_body.h"

namespace tarvolin {

enum class PlainGetResult { Ok, UrlFailed, FileFailed, TransferFailed };

// Creates (or truncates) `path` and writes the response body into it. A reply
// other than 200 counts as a failed URL, so an error page never becomes the
// file; a body cut short of its Content-Length, or longer than `cap` bytes (one
// of reply_body.h's caps: the file is read into memory next), is a failed transfer.
PlainGetResult PlainGetToFile(const std::wstring& url, const std::wstring& path, const std::wstring& agent,
                              std::int64_t cap);

}  // namespace tarvolin
