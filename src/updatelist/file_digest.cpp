#include "updatelist/file_digest.h"

#include <windows.h>

#include <functional>

#include "common/files.h"
#include "common/platform_crypto.h"
#include "common/strings.h"
#include "config/log.h"
#include "updatelist/list_signature.h"
#include "updatelist/trust_rules.h"

namespace tarvolin {
namespace {

constexpr wchar_t kMissingLog[] = L"digest mismatch[%ls] the list promises no digest for it";
constexpr wchar_t kMismatchLog[] = L"digest mismatch[%ls] %ls expected %ls, downloaded file has %ls";
constexpr wchar_t kNoSizeLog[] = L"size mismatch[%ls] the list promises no size for it";
constexpr wchar_t kUnreadableSizeLog[] = L"size mismatch[%ls] the list's size \"%ls\" is no length";
constexpr wchar_t kSizeMismatchLog[] = L"size mismatch[%ls] %lld bytes expected, downloaded file has %ls";

const wchar_t* NameOf(DigestKind kind) { return kind == DigestKind::kSha256 ? L"sha256" : L"md5"; }

bool SignedBook() { return BookListSigningKey().required; }

// A record's size when it has a readable one; with a key, one it must have.
// False (logged) when what it says cannot bound or check anything.
bool SizeRuleUsable(const updatefileinfo& record, const std::optional<FileSizeRule>& rule, bool signed_book) {
  if (!rule) {
    if (!signed_book) return true;
    WriteLog(FormatWide(kNoSizeLog, record.path.c_str()));
    return false;
  }
  if (rule->bytes) return true;
  WriteLog(FormatWide(kUnreadableSizeLog, record.path.c_str(), rule->text.c_str()));
  return false;
}

template <typename LengthOf, typename DigestOf>
bool HasPromisedDigest(const updatefileinfo& record, LengthOf length_of, DigestOf digest_of) {
  const bool signed_book = SignedBook();
  const std::optional<FileSizeRule> size = SizeRuleFor(record);
  if (!SizeRuleUsable(record, size, signed_book)) return false;
  if (size) {
    const std::optional<std::int64_t> length = length_of();
    if (!SizeMatches(*size, length)) {
      const std::wstring found = length ? std::to_wstring(*length) : std::wstring(L"(unreadable)");
      WriteLog(FormatWide(kSizeMismatchLog, record.path.c_str(), static_cast<long long>(*size->bytes), found.c_str()));
      return false;
    }
  }
  const std::optional<FileDigestRule> rule = DigestRuleFor(record, signed_book);
  if (!rule) {
    // With a signing key, only the list's digest vouches for a file.
    if (!signed_book) return true;
    WriteLog(FormatWide(kMissingLog, record.path.c_str()));
    return false;
  }
  const std::optional<ByteString> actual = digest_of(rule->kind);
  if (DigestMatches(*rule, actual)) return true;
  const std::wstring found = actual ? HexText(*actual) : std::wstring(L"(unreadable)");
  WriteLog(FormatWide(kMismatchLog, record.path.c_str(), NameOf(rule->kind), rule->text.c_str(), found.c_str()));
  return false;
}

std::optional<std::int64_t> LengthOfOpenFile(void* file) {
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(static_cast<HANDLE>(file), &length)) return std::nullopt;
  return length.QuadPart;
}

}  // namespace

bool FileHasPromisedDigest(const updatefileinfo& record, const std::wstring& path) {
  return HasPromisedDigest(
      record, [&path]() -> std::optional<std::int64_t> { return FileLength(path); },
      [&path](DigestKind kind) { return DigestOfFile(kind, path); });
}

bool BytesHavePromisedDigest(const updatefileinfo& record, std::string_view bytes) {
  return HasPromisedDigest(
      record, [bytes]() -> std::optional<std::int64_t> { return static_cast<std::int64_t>(bytes.size()); },
      [bytes](DigestKind kind) { return DigestOfBytes(kind, bytes); });
}

bool OpenFileHasPromisedDigest(const updatefileinfo& record, void* file) {
  return HasPromisedDigest(
      record, [file] { return LengthOfOpenFile(file); },
      [file](DigestKind kind) { return DigestOfOpenFile(kind, file); });
}

std::optional<std::int64_t> FetchLimitFor(const updatefileinfo& record) {
  const std::optional<FileSizeRule> size = SizeRuleFor(record);
  if (!SizeRuleUsable(record, size, SignedBook())) return std::nullopt;
  return size ? *size->bytes : kNoSizeLimit;
}

}  // namespace tarvolin
