// Downloading one URL into one file, as a single stream or as blocks fetched
// in parallel with closed HTTP Range requests into part files
// ("<target>.part<i>") that are joined at the end.
//
// On the wire: the run's transfer session (download/internet_session.h); the
// size comes from the reply to the first block's request, whose body is the
// start of block 0 (a file of one block takes that one request); every block
// asks for exactly its bytes, a run of closed requests on a kept-alive
// connection, and every body is read to its end (an error page's too), so
// sockets go back to the pool and no byte is fetched twice. A connection cut anywhere
// resumes from the exact byte. A server that ignores ranges gets one stream.
//
// Threads: DownloadFile runs on the caller's (worker) thread; its blocks run
// as tasks on the kept transfer threads, and it does not return before every
// one of them has ended. Progress goes to the
// caller's window with SendMessageW, so that window's thread must keep pumping
// messages and must not be the one that calls DownloadFile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/transfer_rules.h"

namespace tarvolin {

inline constexpr int kDefaultBlockThreads = 8;

// What ends a transfer early, as failed.
struct TransferBounds {
  // The most bytes the file may have (kNoSizeLimit: any). A server that
  // offers more (its Content-Length or Content-Range total) or sends more
  // fails the download at once.
  std::int64_t size_limit = kNoSizeLimit;
  // A moment on the GetTickCount64 clock after which the transfer ends
  // whatever it is doing (a download pass's deadline); none: no end. A read
  // waits at most the pace's window, so it ends that much later at most.
  std::optional<std::int64_t> deadline_ms = std::nullopt;
};

// One per file download; not reused after a failure (its stop flag stays set).
class FileDownloader {
 public:
  FileDownloader();
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  // True when `target_path` holds the complete file afterwards; on failure
  // the target and every part file are gone. `single_stream` forces one
  // connection that gives up at its first failure.
  bool DownloadFile(const std::wstring& url, const std::wstring& target_path, bool single_stream,
                    WPARAM caller_value, HWND progress_window);

  // The length of the URL's body from a HEAD request (a one-byte ranged GET
  // where HEAD is refused), or -1 (no answer, refused, or no length named).
  std::int64_t QueryRemoteSize(const std::wstring& url);

  long id() const { return id_; }
  std::int64_t size() const { return size_; }
  int block_count() const { return block_count_; }
  int thread_count() const { return thread_count_; }
  // Below 1 counts as 1.
  void set_thread_count(int count) { thread_count_ = count < 1 ? 1 : count; }
  const std::wstring& url() const { return url_; }
  const std::wstring& target_path() const { return target_path_; }
  void set_bounds(const TransferBounds& bounds) {
    size_limit_ = bounds.size_limit;
    deadline_ms_ = bounds.deadline_ms;
  }

 private:
  class Transfer;

  long id_ = 0;
  std::int64_t size_ = 0;
  int block_count_ = 0;
  int thread_count_ = kDefaultBlockThreads;
  std::int64_t size_limit_ = kNoSizeLimit;
  std::wstring url_;
  std::wstring target_path_;
  std::optional<std::int64_t> deadline_ms_;
};

// The entry of the scheduler and the dialogs: a FileDownloader with `thread_count` block threads
// (below 1 counts as 1), then the target's attributes set to normal and the
// target deleted when the download failed. 0 on success, 1 on failure.
// `started` (optional) learns the transfer's id before the first request, so
// that another thread can stop it through the transfer registry; `bounds`
// as FileDownloader::set_bounds.
int RunDownload(const std::wstring& url, const std::wstring& target_path, int thread_count, WPARAM caller_value,
                HWND progress_window, const std::function<void(long)>& started = {},
                const TransferBounds& bounds = {});

}  // namespace tarvolin
