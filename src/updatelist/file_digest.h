// The check of a downloaded file against the length and digest its record
// promises, made before the file is parked for installation, and the bound
// that the promised length sets on the file's transfers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "download/transfer_rules.h"
#include "updatelist/update_record.h"

namespace tarvolin {

// True when the file at `path` has the length and hashes to the digest the
// record promises; a record that promises neither passes only in a book that
// carries no signing key. A mismatch (or a file that cannot be read) is
// logged with the record's path.
bool FileHasPromisedDigest(const updatefileinfo& record, const std::wstring& path);
// The same for bytes already read into memory (a task script, read once).
bool BytesHavePromisedDigest(const updatefileinfo& record, std::string_view bytes);
// The same for a file held open for reading (a HANDLE).
bool OpenFileHasPromisedDigest(const updatefileinfo& record, void* file);

// The most bytes a transfer of the record's file may bring: the length it
// promises, or kNoSizeLimit for a record without one in a book without a
// signing key. Nothing (logged) when the file may not be fetched at all: its
// size text is no length, or the book carries a key and the record names no
// size, so nothing would bound what a server sends.
std::optional<std::int64_t> FetchLimitFor(const updatefileinfo& record);

}  // namespace tarvolin
