/*
 * Keeps the shared counters in one map from a 64-bit key to a value. A missing entry reads as zero
 * and writing zero removes the entry, so the map holds only non-zero counters. Each public call
 * takes the mutex once. Add and AddClamped read and write within that one hold, so concurrent
 * updates cannot interleave.
 */
#include "download/transfer_registry.h"

#include "common/process_state.h"
#include "download/transfer_rules.h"

namespace tarvolin {
namespace {

std::uint64_t Key(std::uint32_t kind, long id) {
  // The kind fills the high 32 bits and the id's low 32 bits the rest. The cast to uint32 keeps a
  // negative id's sign bits out of the kind: kind 0xE0002 with id 5 gives 0x000E000200000005.
  return (static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint32_t>(id);
}

}  // namespace

TransferRegistry& TransferRegistry::Instance() { return ProcessTransferRegistry(); }

std::int64_t TransferRegistry::Read(std::uint64_t key) const {
  auto it = values_.find(key);
  return it == values_.end() ? 0 : it->second;
}

void TransferRegistry::Write(std::uint64_t key, std::int64_t value) {
  // Erasing on zero keeps the map in step with Read's rule that absent means zero.
  if (value == 0) {
    values_.erase(key);
  } else {
    values_[key] = value;
  }
}

std::int64_t TransferRegistry::Get(std::uint32_t kind, long id) {
  std::lock_guard<std::mutex> hold(guard_);
  return Read(Key(kind, id));
}

void TransferRegistry::Set(std::uint32_t kind, long id, std::int64_t value) {
  std::lock_guard<std::mutex> hold(guard_);
  Write(Key(kind, id), value);
}

std::int64_t TransferRegistry::Add(std::uint32_t kind, long id, std::int64_t delta) {
  std::lock_guard<std::mutex> hold(guard_);
  std::int64_t value = Read(Key(kind, id)) + delta;
  Write(Key(kind, id), value);
  return value;
}

std::int64_t TransferRegistry::AddClamped(std::uint32_t kind, long id, std::int64_t delta, std::int64_t limit) {
  std::lock_guard<std::mutex> hold(guard_);
  std::int64_t value = ClampedAdd(Read(Key(kind, id)), delta, limit);
  Write(Key(kind, id), value);
  return value;
}

}  // namespace tarvolin
