// The named values that all subsystems share: the cleaned command line, the
// run mode, the configuration's value cache, the list settings and the few
// other keys the program defines. The one table of the process is reached
// through RunParameters() (common/process_state.h).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarvolin {

// Keys compare case-sensitively. Worker threads read and write it too, so
// every access takes the lock.
class RunParameterTable {
 public:
  std::wstring Get(const std::wstring& key) const;
  // The stored value, or nothing when the key was never stored.
  std::optional<std::wstring> Find(const std::wstring& key) const;
  void Set(const std::wstring& key, const std::wstring& value);
  void Clear();

 private:
  mutable std::mutex guard_;
  std::map<std::wstring, std::wstring> values_;
};

}  // namespace tarvolin
