/*
 * Fetches a file in one form and, after a failed transfer or a packed copy that does not unpack,
 * in the other. Each attempt takes its address, local file and size limit from whether it is
 * packed. TransferOnce runs either RunDownload or a single FileDownloader. A failed attempt's file
 * is deleted. A packed copy that arrives is unpacked to the target, unless unzip is off, and then
 * removed.
 */
#include "download/packed_fetch.h"

#include "archive/zip_archive.h"
#include "download/file_downloader.h"

namespace tarvolin {
namespace {

constexpr int kAttempts = 2;

bool TransferOnce(const PackedFetchRequest& request, const std::wstring& url, const std::wstring& file,
                  std::int64_t size_limit) {
  // RunDownload reports success as 0.
  if (!request.single_stream)
    return RunDownload(url, file, request.threads, request.caller_value, request.window, {},
                       {.size_limit = size_limit, .deadline_ms = request.deadline_ms}) == 0;
  FileDownloader downloader;
  downloader.set_thread_count(request.threads);
  downloader.set_bounds({.size_limit = size_limit, .deadline_ms = request.deadline_ms});
  if (downloader.DownloadFile(url, file, true, request.caller_value, request.window)) return true;
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(file.c_str());
  return false;
}

}  // namespace

std::optional<std::uint64_t> LargestUnpacked(std::int64_t size_limit) {
  // No limit means no bound on the unpacked size; any other limit bounds it at that many bytes.
  if (size_limit == kNoSizeLimit) return std::nullopt;
  return static_cast<std::uint64_t>(size_limit);
}

FetchedForm FetchPackedOrPlain(const PackedFetchRequest& request, const FetchNote& note) {
  auto say = [&note](const wchar_t* format, const std::wstring& value) {
    if (note) note(format, value);
  };
  bool zipped = request.packed_first;
  const std::wstring zipped_file = request.target + kZippedSuffix;

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::wstring attempt_url = zipped ? request.url + kZippedSuffix : request.url;
    const std::wstring file = zipped ? zipped_file : request.target;
    // The packed copy may exceed the file's own limit by PackedSizeLimit's margin.
    const std::int64_t limit = zipped ? PackedSizeLimit(request.size_limit) : request.size_limit;
    if (!TransferOnce(request, attempt_url, file, limit)) {
      say(L"error[%s]", attempt_url);
      ::DeleteFileW(file.c_str());
      // With two attempts, a failure of the first form leaves one try at the other; a second
      // failure ends the loop with kNone.
      zipped = !zipped;
      continue;
    }
    say(L"done[%s]", attempt_url);
    if (!zipped) return FetchedForm::kPlain;
    if (!request.unzip) return FetchedForm::kPacked;
    if (UnpackSingleFile(zipped_file, request.target, LargestUnpacked(request.size_limit))) {
      say(L"unzip ok[%s]", zipped_file);
      ::DeleteFileW(zipped_file.c_str());
      return FetchedForm::kUnpacked;
    }
    say(L"unzip error[%s]", zipped_file);
    ::DeleteFileW(zipped_file.c_str());
    ::DeleteFileW(request.target.c_str());
    // A packed copy that does not unpack also leaves only the plain form. If packed was the second
    // form, the loop ends here with kNone.
    zipped = false;
  }
  return FetchedForm::kNone;
}

}  // namespace tarvolin
