// What the list layer keeps for the whole process: where the list came from,
// the version the probe named, the address pattern of the files, and the
// values the retrieval threads share with the check. The process's ones are
// UpdateListValues() and ListRetrievalValues() (common/process_state.h); the
// functions of list_url.h, remote_version.h, list_cache_name.h, update_list.h
// and list_retrieval.h read and write them.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/guarded.h"
#include "endpoints.h"

namespace tarvolin {

// The address pattern of files whose record carries no URL of its own.
inline constexpr wchar_t kDefaultFileUrlTemplate[] = L"{listurl-base}/{filename}";

// States of the probe and of the single download.
inline constexpr int kRetrievalRunning = 0;
inline constexpr int kRetrievalSucceeded = 2;
inline constexpr int kRetrievalFailed = 3;

struct ListValues {
  // The list address up to its last "/", for "{listurl-base}".
  Guarded<std::wstring> list_url_base;
  // The version the probe named (empty when none).
  Guarded<std::wstring> remote_version_label;
  // The list file to read instead of the cache path (the quick check's copy).
  Guarded<std::wstring> list_file_override;
  // Every remote list that is read sets it again.
  Guarded<std::wstring> file_url_template{kDefaultFileUrlTemplate};
  // The verified list of this update as it is to be installed; empty when the
  // check parsed a file instead.
  Guarded<std::string> verified_list;
};

// Every value the retrieval threads share with the check, in one place.
// Strings sit under `guard`; the states and counters are atomics so the
// polling loops may read them between the `attempts` sections too. Both locks
// are this process's own: the values are, and another updater has no business
// waiting for them.
struct RetrievalValues {
  std::mutex guard;
  // Taken before `guard` when both are needed: an attempt's decision and the
  // values it writes go together.
  std::mutex attempts;
  std::vector<std::wstring> mirror_urls;
  std::wstring mirror_winner;
  std::wstring book_service_base = endpoints::kBookServer;

  std::atomic<int> mirror_pending{0};
  std::atomic<int> list_fetch_state{kRetrievalRunning};
  std::atomic<int> probe_state{kRetrievalRunning};

  // Attempt numbers: a helper thread acts only while its number is current.
  std::atomic<unsigned> probe_attempt{0};
  std::atomic<unsigned> list_fetch_attempt{0};
  std::atomic<unsigned> mirror_race{0};
  // Tests only (list_retrieval.h, SetAfterCopiesVerifiedForTests).
  std::function<void(const std::wstring&)> after_copies_verified;
};

}  // namespace tarvolin
