#include "common/named_lock.h"

#include "common/named_lock_table.h"
#include "common/process_state.h"
#include "common/strings.h"

namespace tarvolin {

LockSlot& NamedLockTable::SlotFor(long id) {
  std::lock_guard<std::mutex> hold(guard_);
  auto [it, created] = slots_.try_emplace(id);
  LockSlot& slot = it->second;
  if (created) {
    const std::wstring name = FormatWide(L"Lock%ld", id);
    slot.mutex.reset(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!slot.mutex) slot.error = ::GetLastError();
  }
  return slot;
}

bool NamedLockTable::TakeReport(LockSlot& slot) {
  std::lock_guard<std::mutex> hold(guard_);
  if (slot.reported) return false;
  slot.reported = true;
  return true;
}

LockReach AcquireNamedLock(long id) {
  LockSlot& slot = NamedLocks().SlotFor(id);
  if (slot.mutex) {
    // WAIT_ABANDONED also means we own it now: its last holder died.
    const DWORD waited = ::WaitForSingleObject(slot.mutex.get(), INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return LockReach::kAllProcesses;
  }
  // No named mutex to hold: a failure is never taken for "locked".
  slot.fallback.lock();
  return NamedLocks().TakeReport(slot) ? LockReach::kThisProcessNewly : LockReach::kThisProcess;
}

void ReleaseNamedLock(long id) {
  LockSlot& slot = NamedLocks().SlotFor(id);
  // Succeeds only for the owner; a holder that got no mutex holds the fallback.
  if (slot.mutex && ::ReleaseMutex(slot.mutex.get())) return;
  slot.fallback.unlock();
}

unsigned long NamedLockError(long id) { return NamedLocks().SlotFor(id).error; }

}  // namespace tarvolin
