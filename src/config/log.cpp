#include "config/log.h"

#include "common/files.h"
#include "common/named_lock.h"
#include "common/path_rules.h"
#include "common/process_state.h"
#include "common/strings.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"
#include "config/settings.h"

namespace tarvolin {
ScopedLogSink::ScopedLogSink(LogSink sink) : previous_(ProcessLog().sink.exchange(sink)) {}
ScopedLogSink::~ScopedLogSink() { ProcessLog().sink = previous_; }

std::wstring FormatLogLine(const SYSTEMTIME& t, const std::wstring& text) {
  return FormatWide(L"[%04u-%02u-%02u %02u:%02u:%02u]", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond) +
         text + L"\r\n";
}

namespace {

// Said once, in the log itself, when the log lock had to fall back.
std::wstring LockFallbackLine() {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  return FormatLogLine(now, FormatWide(L"log lock unavailable (error %lu); lines of other updaters may interleave",
                                       NamedLockError(lock_ids::kLog)));
}

}  // namespace

bool AppendLogLine(const std::wstring& path, const std::wstring& line) {
  NamedLock hold(lock_ids::kLog);
  // The log lies in the reader's folder: the elevated run writes no line
  // through a link that a program of the reader put there.
  unique_hfile file = OpenFileForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE, WriteStart::kKeep);
  if (!file) return false;
  ::SetFilePointer(file.get(), 0, nullptr, FILE_END);
  std::string bytes = WideToAnsi(hold.reach() == LockReach::kThisProcessNewly ? LockFallbackLine() + line : line);
  DWORD written = 0;
  return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::wstring LogFileName(const std::wstring& configured) {
  if (configured.empty() || IsBareFileName(configured)) return configured;
  return kDefaultLogName;
}

std::wstring LogFilePath() {
  std::wstring name = LogFileName(ReadSetting(sections::kTarvolin, L"Log"));
  if (name.empty()) return name;
  return CollapseBackslashes(ConfigurationFolder() + L"\\" + name);
}

namespace {

// The refusal line, when the configured name is refused and not yet reported.
std::wstring RefusalLine(const SYSTEMTIME& now) {
  const std::wstring configured = ReadSetting(sections::kTarvolin, L"Log");
  if (LogFileName(configured) == configured) return L"";
  NamedLock hold(lock_ids::kLog);
  if (ProcessLog().reported_refusal.Get() == configured) return L"";
  ProcessLog().reported_refusal.Set(configured);
  return FormatLogLine(now, L"log name \"" + configured + L"\" is not a bare file name; the log is " +
                                kDefaultLogName + L" in the configuration folder");
}

}  // namespace

void WriteLog(const std::wstring& text) {
  if (LogSink sink = ProcessLog().sink.load()) sink(text);
  std::wstring path = LogFilePath();
  if (path.empty()) return;
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  AppendLogLine(path, RefusalLine(now) + FormatLogLine(now, text));
}

}  // namespace tarvolin
