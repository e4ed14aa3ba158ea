/*
 * For a record with patch offers, the record's first destination is hashed and the offer whose
 * `from` equals that digest is chosen; its patch is downloaded beside the target and applied, and
 * the result is kept only when its sha256 matches the record's. Each failing step becomes a
 * PatchFallback, which FetchThroughPatch logs and turns into false so that the caller fetches the
 * whole file. PatchFileScope deletes the downloaded patch on every path out of TryPatch.
 */
#include "pipeline/patched_fetch.h"

#include <variant>

#include "archive/patch_file.h"
#include "common/files.h"
#include "common/platform_crypto.h"
#include "common/strings.h"
#include "config/log.h"
#include "download/file_downloader.h"
#include "pipeline/schedule_rules.h"
#include "updatelist/destination_paths.h"
#include "updatelist/list_settings.h"
#include "updatelist/list_url.h"
#include "updatelist/trust_rules.h"

namespace tarvolin {
namespace {

constexpr wchar_t kAppliedLog[] = L"patch applied[%ls] %ls";
constexpr wchar_t kFallbackLog[] = L"patch not used[%ls] %ls, fetching the whole file";

// Attributes are cleared first so that a read-only file can also be deleted; a failure of either
// call is ignored.
void RemoveFile(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

// Deletes the downloaded patch whatever the outcome.
class PatchFileScope {
 public:
  explicit PatchFileScope(std::wstring path) : path_(std::move(path)) {}
  ~PatchFileScope() { RemoveFile(path_); }
  PatchFileScope(const PatchFileScope&) = delete;
  PatchFileScope& operator=(const PatchFileScope&) = delete;
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// The offer made from the installed file's exact bytes, or why there is none.
std::variant<PatchOffer, PatchFallback> MatchingOffer(const updatefileinfo& record, const std::wstring& installed) {
  const std::optional<long long> length = FileLength(installed);
  if (!length) return PatchFallback::kNoMatch;
  // The length is checked against kPatchMemoryCap before hashing, so a file too large to patch is
  // reported as kTooLarge without being read.
  if (!PatchFitsMemoryCap(static_cast<std::uint64_t>(*length), 0, kPatchMemoryCap)) return PatchFallback::kTooLarge;
  const std::optional<ByteString> digest = DigestOfFile(DigestKind::kSha256, installed);
  if (!digest) return PatchFallback::kNoMatch;
  // Offers are compared as exact text, so only an offer whose `from` is lower-case hex can match.
  const std::wstring installed_sha256 = ToLower(HexText(*digest));
  for (const PatchOffer& offer : record.patches)
    if (offer.from == installed_sha256) return offer;
  return PatchFallback::kNoMatch;
}

bool HasListedDigest(const updatefileinfo& record, const std::wstring& file) {
  // Only a sha256 vouches for a patched result, whatever the book.
  const std::optional<FileDigestRule> rule = DigestRuleFor(record, /*signed_book=*/true);
  // With signed_book fixed to true, a record with no digest rule, or with a rule of another kind,
  // gives false.
  return rule && rule->kind == DigestKind::kSha256 && DigestMatches(*rule, DigestOfFile(DigestKind::kSha256, file));
}

// The file's length as its record names it; nothing when it names none (the
// scheduler refuses a record whose size text is no length before this).
std::optional<std::uint64_t> ListedSize(const updatefileinfo& record) {
  const std::optional<FileSizeRule> size = SizeRuleFor(record);
  if (!size || !size->bytes) return std::nullopt;
  return static_cast<std::uint64_t>(*size->bytes);
}

std::optional<PatchFallback> TryPatch(HWND window, int index, const updatefileinfo& record, const std::wstring& target,
                                      std::optional<std::int64_t> deadline_ms, std::wstring& used_url) {
  const std::vector<std::wstring> destinations = DestinationPaths(record);
  if (destinations.empty()) return PatchFallback::kNoMatch;
  const std::wstring& installed = destinations.front();
  const std::variant<PatchOffer, PatchFallback> match = MatchingOffer(record, installed);
  if (const auto* reason = std::get_if<PatchFallback>(&match)) return *reason;
  const PatchOffer& offer = std::get<PatchOffer>(match);

  used_url = PatchUrlFrom(offer.url, ListUrlBase());
  // Declared after used_url is set and alive until TryPatch returns, so the patch file is removed
  // after it has been applied and on every early return.
  PatchFileScope patch(target + kPatchSuffix);
  // The transfer is capped at offer.size and must leave exactly offer.size bytes. A nonzero
  // result, a missing file (read as length -1) or any other length counts as kDownloadError.
  if (RunDownload(used_url, patch.path(), ThreadsPerFile(), static_cast<WPARAM>(index), window, {},
                  {.size_limit = offer.size, .deadline_ms = deadline_ms}) != 0 ||
      FileLength(patch.path()).value_or(-1) != offer.size)
    return PatchFallback::kDownloadError;

  switch (ApplyPatchFile(installed, patch.path(), target, ListedSize(record))) {
    case PatchOutcome::kApplied:
      break;
    case PatchOutcome::kTooLarge:
      return PatchFallback::kTooLarge;
    case PatchOutcome::kWrongSize:
      return PatchFallback::kWrongSize;
    case PatchOutcome::kDecodeError:
    case PatchOutcome::kOutputError:
      return PatchFallback::kDecodeError;
  }
  // A result without the listed sha256 is deleted from target, so the whole-file fetch starts from
  // nothing.
  if (!HasListedDigest(record, target)) {
    RemoveFile(target);
    return PatchFallback::kDigestMismatch;
  }
  return std::nullopt;
}

}  // namespace

const wchar_t* PatchFallbackText(PatchFallback reason) {
  switch (reason) {
    case PatchFallback::kNoMatch:
      return L"no match";
    case PatchFallback::kDownloadError:
      return L"download error";
    case PatchFallback::kDecodeError:
      return L"decode error";
    case PatchFallback::kDigestMismatch:
      return L"digest mismatch";
    case PatchFallback::kTooLarge:
      return L"too large";
    case PatchFallback::kWrongSize:
      return L"wrong size";
  }
  // Reached only for a value outside the enum's named cases.
  return L"";
}

bool FetchThroughPatch(HWND window, int index, const updatefileinfo& record, const std::wstring& target,
                       std::optional<std::int64_t> deadline_ms) {
  // A record without offers returns false before any log line is written.
  if (record.patches.empty()) return false;
  std::wstring used_url;
  const std::optional<PatchFallback> reason = TryPatch(window, index, record, target, deadline_ms, used_url);
  if (!reason) {
    WriteLog(FormatWide(kAppliedLog, record.path.c_str(), used_url.c_str()));
    return true;
  }
  WriteLog(FormatWide(kFallbackLog, record.path.c_str(), PatchFallbackText(*reason)));
  return false;
}

}  // namespace tarvolin
