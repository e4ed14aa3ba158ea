// The check of a downloaded file against the digest its record promises,
// made before the file is parked for installation.
#pragma once

#include <string>
#include <string_view>

#include "updatelist/update_record.h"

namespace tarvolin {

// True when the file at `path` hashes to the digest the record promises, or
// the record promises none and the book carries no signing key. A mismatch (or a file that cannot be read) is logged with
// the record's path.
bool FileHasPromisedDigest(const updatefileinfo& record, const std::wstring& path);
// The same for bytes already read into memory (a task script, read once).
bool BytesHavePromisedDigest(const updatefileinfo& record, std::string_view bytes);
// The same for a file held open for reading (a HANDLE).
bool OpenFileHasPromisedDigest(const updatefileinfo& record, void* file);

}  // namespace tarvolin
