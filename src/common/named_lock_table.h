// The slots behind the named locks (common/named_lock.h): one per lock id, made
// on first use. The process's one table is NamedLocks() (common/process_state.h).
#pragma once

#include <windows.h>

#include <map>
#include <mutex>

#include "common/unique_handle.h"

namespace tarvolin {

// One lock id: the named mutex, or, when it could not be created, the
// in-process lock that stands in for it.
struct LockSlot {
  unique_handle mutex;
  std::mutex fallback;
  DWORD error = 0;
  bool reported = false;
};

// Each lock is a named mutex, "Lock<id>". A mutex rather than an event: when a
// process dies while holding the lock (killed mid-copy, say), the system hands
// the lock to the next waiter instead of leaving every other updater hung on
// it. The slots live for the process: the map is never emptied, never
// destroyed (a thread still logging at exit may need its slot), and its nodes
// keep their addresses.
class NamedLockTable {
 public:
  LockSlot& SlotFor(long id);
  // True once per fallen-back slot: the first holder reports it.
  bool TakeReport(LockSlot& slot);

 private:
  std::mutex guard_;
  std::map<long, LockSlot> slots_;
};

}  // namespace tarvolin
