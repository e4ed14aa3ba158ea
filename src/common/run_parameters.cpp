#include "common/run_parameters.h"

namespace tarvolin {

std::wstring RunParameterTable::Get(const std::wstring& key) const { return Find(key).value_or(std::wstring()); }

std::optional<std::wstring> RunParameterTable::Find(const std::wstring& key) const {
  std::lock_guard<std::mutex> hold(guard_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void RunParameterTable::Set(const std::wstring& key, const std::wstring& value) {
  std::lock_guard<std::mutex> hold(guard_);
  values_[key] = value;
}

void RunParameterTable::Clear() {
  std::lock_guard<std::mutex> hold(guard_);
  values_.clear();
}

}  // namespace tarvolin
