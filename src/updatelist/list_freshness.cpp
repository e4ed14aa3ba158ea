#include "updatelist/list_freshness.h"

#include <windows.h>

#include <algorithm>
#include <functional>

#include "common/process_state.h"
#include "common/strings.h"
#include "common/unique_handle.h"
#include "config/log.h"
#include "config/settings.h"
#include "updatelist/trust_rules.h"
#include "updatelist/xml_dom.h"

namespace tarvolin {
namespace {

constexpr wchar_t kSerialsKey[] = L"Software\\Tarvolin\\ListSerials";
constexpr wchar_t kListElement[] = L"update";

std::wstring SerialValueName(ListRole role) {
  const wchar_t* suffix = role == ListRole::kTemplate        ? L".template"
                          : role == ListRole::kConfiguration ? L".configuration"
                                                             : L".list";
  return ReadSetting(sections::kApplication, L"EBookID") + suffix;
}

// The reader's record, which any program of the reader can rewrite or delete,
// and the machine's, which only an administrator run writes.
const HKEY kSerialRecords[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

unsigned long long RecordedSerial(HKEY root, ListRole role) {
  unsigned long long value = 0;
  DWORD size = sizeof value;
  if (::RegGetValueW(root, kSerialsKey, SerialValueName(role).c_str(), RRF_RT_REG_QWORD, nullptr, &value, &size) !=
      ERROR_SUCCESS)
    return 0;
  return value;
}

// The higher of the two records: the administrator run is held to what it
// accepted itself, whatever the reader's record says now.
unsigned long long HighestSerial(ListRole role) {
  unsigned long long highest = 0;
  for (HKEY root : kSerialRecords) highest = std::max(highest, RecordedSerial(root, role));
  return highest;
}

void RaiseRecordedSerial(HKEY root, ListRole role, unsigned long long serial) {
  if (serial <= RecordedSerial(root, role)) return;
  unique_hkey key;
  if (::RegCreateKeyExW(root, kSerialsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) != ERROR_SUCCESS)
    return;
  ::RegSetValueExW(key.get(), SerialValueName(role).c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&serial),
                   sizeof serial);
}

// Every run keeps the reader's record; only the administrator run can keep the machine's.
void RaiseHighestSerial(ListRole role, unsigned long long serial) {
  RaiseRecordedSerial(HKEY_CURRENT_USER, role, serial);
  if (ElevatedRun()) RaiseRecordedSerial(HKEY_LOCAL_MACHINE, role, serial);
}

std::wstring TodayUtc() {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  return FormatWide(L"%04u-%02u-%02u", now.wYear, now.wMonth, now.wDay);
}

// The root's stamp, from a file or from bytes in memory; a file that is no
// list has none (the merge refuses it).
ListStamp StampOf(const std::function<bool(XmlDocument&)>& load) {
  ListStamp stamp;
  ComThreadScope com;
  XmlDocument document;
  XmlNode root;
  if (!document.Create() || !load(document) || !document.AsNode().ChildElement(kListElement, root)) return stamp;
  root.Attribute(L"serial", stamp.serial);
  root.Attribute(L"expires", stamp.expires);
  root.Attribute(L"book", stamp.book);
  return stamp;
}

bool AcceptStamp(ListRole role, const std::wstring& url, const ListStamp& stamp,
                 ExpiryJudged expiry = ExpiryJudged::kYes) {
  const std::wstring book =
      role == ListRole::kTemplate ? std::wstring(kTemplateListBook) : ReadSetting(sections::kApplication, L"EBookID");
  const FreshnessVerdict verdict =
      JudgeListStamp(stamp, book, HighestSerial(role), expiry == ExpiryJudged::kYes ? TodayUtc() : std::wstring());
  if (verdict != FreshnessVerdict::kFresh) {
    WriteLog(FreshnessRefusalText(verdict) + L": " + url);
    return false;
  }
  RaiseHighestSerial(role, ParseListSerial(stamp.serial).value_or(0));
  return true;
}

}  // namespace

bool AcceptFreshConfiguration(const std::wstring& url, const IniText& configuration) {
  const ListStamp stamp{.serial = configuration.Read(L"Stamp", L"serial"),
                        .expires = configuration.Read(L"Stamp", L"expires"),
                        .book = configuration.Read(sections::kApplication, L"EBookID")};
  // Read before the configuration is taken: the book built into the program.
  const std::wstring book = ReadSetting(sections::kApplication, L"EBookID");
  FreshnessVerdict verdict = JudgeListStamp(stamp, book, HighestSerial(ListRole::kConfiguration), TodayUtc());
  // A list may leave its book out; a configuration names the book it is for.
  if (verdict == FreshnessVerdict::kFresh && Trim(stamp.book) != book) verdict = FreshnessVerdict::kOtherBook;
  if (verdict != FreshnessVerdict::kFresh) {
    WriteLog(L"configuration refused, the default one stays: " + FreshnessFaultText(verdict, L"configuration") +
             L": " + url);
    return false;
  }
  RaiseHighestSerial(ListRole::kConfiguration, ParseListSerial(stamp.serial).value_or(0));
  return true;
}

bool AcceptFreshList(ListRole role, const std::wstring& url, const std::wstring& path) {
  return AcceptStamp(role, url, StampOf([&path](XmlDocument& document) { return document.Load(path); }));
}

bool AcceptFreshListBytes(ListRole role, const std::wstring& url, std::string_view bytes, ExpiryJudged expiry) {
  return AcceptStamp(role, url, StampOf([bytes](XmlDocument& document) { return document.LoadBytes(bytes); }),
                     expiry);
}

}  // namespace tarvolin
