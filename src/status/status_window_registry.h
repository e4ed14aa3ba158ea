// The status windows this process sends to, with what each needs to receive
// a text from another process: its process handle and a buffer committed there.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/unique_handle.h"

namespace tarvolin {

// Memory committed in another process; released through the process handle
// that the owner keeps open for at least as long.
class RemoteMemory {
 public:
  RemoteMemory() = default;
  RemoteMemory(HANDLE process, std::size_t bytes)
      : process_(process),
        address_(::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  ~RemoteMemory() {
    if (address_) ::VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }

  void* address() const { return address_; }
  bool Write(const void* bytes, std::size_t size) const {
    SIZE_T written = 0;
    return address_ && ::WriteProcessMemory(process_, address_, bytes, size, &written) && written == size;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

// One status window. Windows of this process receive the address of the
// sender's own text; windows of other processes receive a copy in their buffer.
struct StatusWindow {
  HWND window = nullptr;
  bool in_this_process = false;
  unique_handle process;                 // declared before `buffer`: it must outlive it
  std::unique_ptr<RemoteMemory> buffer;  // absent when the process could not be opened
  // The buffer is shared by every sending thread: a text must be written and
  // handled before the next one goes in. Recursive because a receiver may call
  // back into a window of the sending thread while it handles the text.
  std::recursive_mutex buffer_guard;
};

// The status windows of this process: the only process-wide state of the
// status broadcast, reached as StatusWindows() (common/process_state.h). Senders work on a snapshot without holding the list lock
// while they send; the snapshot shares each entry, so an entry released at
// exit (ReleaseAll) lives on, buffer and process handle included, until the
// last thread that was still sending to it is done.
class StatusWindowRegistry {
 public:
  using Entry = std::shared_ptr<StatusWindow>;

  void Add(Entry entry) {
    std::lock_guard<std::mutex> hold(guard_);
    entries_.push_back(std::move(entry));
  }
  bool Contains(HWND window) const { return Find(window) != nullptr; }
  Entry Find(HWND window) const {
    std::lock_guard<std::mutex> hold(guard_);
    for (const auto& entry : entries_)
      if (entry->window == window) return entry;
    return nullptr;
  }
  std::vector<Entry> Snapshot() const {
    std::lock_guard<std::mutex> hold(guard_);
    return entries_;
  }
  bool Empty() const {
    std::lock_guard<std::mutex> hold(guard_);
    return entries_.empty();
  }
  void ReleaseAll() {
    std::vector<Entry> gone;
    {
      std::lock_guard<std::mutex> hold(guard_);
      gone.swap(entries_);
    }
  }

 private:
  mutable std::mutex guard_;
  std::vector<Entry> entries_;
};

}  // namespace tarvolin
