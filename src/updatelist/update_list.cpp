#include "updatelist/update_list.h"

#include <windows.h>

#include <optional>

#include "common/files.h"
#include "common/process_state.h"
#include "config/log.h"
#include "config/prompts.h"
#include "config/settings.h"
#include "config/translation_loader.h"
#include "updatelist/comparison.h"
#include "updatelist/list_rules.h"
#include "updatelist/xml_dom.h"

namespace tarvolin {
namespace {

constexpr wchar_t kListUrlKey[] = L"ListURL";

// The records belong to the one reading thread; no lock is needed.
void AppendRecord(std::vector<updatefileinfo>& records, updatefileinfo record) {
  NormaliseForAppend(record);
  records.push_back(std::move(record));
}

// The first direct child with exactly this name; false when the DOM failed.
bool FindChild(const std::vector<XmlNode>& children, std::wstring_view name, std::optional<XmlNode>& found) {
  found.reset();
  for (const XmlNode& child : children) {
    std::wstring child_name;
    if (!child.Name(child_name)) return false;
    if (child_name == name) {
      found = child;
      return true;
    }
  }
  return true;
}

// Only elements compete: a document type declaration carries the root's name
// too ("<!DOCTYPE update>"), and taking it for the root would lose every record.
bool FindRoot(const XmlDocument& document, std::optional<XmlNode>& root) {
  std::vector<XmlNode> top_level, elements;
  if (!document.AsNode().Children(top_level)) return false;
  std::vector<std::wstring> names;
  for (const XmlNode& node : top_level) {
    bool element = false;
    if (!node.IsElement(element)) return false;
    if (!element) continue;
    names.emplace_back();
    if (!node.Name(names.back())) return false;
    elements.push_back(node);
  }
  std::optional<std::size_t> index = ChooseListRoot(names);
  if (index) root = elements[*index];
  return true;
}

// The patch offers among a file element's direct children. False when the DOM failed.
bool ReadPatchChildren(const XmlNode& file_node, updatefileinfo& file) {
  std::vector<XmlNode> children;
  if (!file_node.Children(children)) return false;
  for (const XmlNode& child : children) {
    std::wstring name;
    if (!child.Name(name)) return false;
    if (name != list_names::kPatch) continue;
    AttributeReader read = [&child](std::wstring_view attribute, std::wstring& value) {
      return child.Attribute(attribute, value);
    };
    std::optional<PatchOffer> offer;
    if (!ReadPatchOffer(read, offer)) return false;
    if (offer) AddPatchOffer(file, std::move(*offer));
  }
  return true;
}

// One node's record, if it makes one. False when the DOM failed.
bool VisitNode(const XmlNode& node, SeenPaths& seen, std::vector<updatefileinfo>& records) {
  std::wstring name;
  if (!node.Name(name)) return false;
  AttributeReader read = [&node](std::wstring_view attribute, std::wstring& value) {
    return node.Attribute(attribute, value);
  };
  switch (KindOfListElement(name)) {
    case ListElementKind::Description: {
      std::wstring text;
      if (!node.Text(text)) return false;
      AppendRecord(records, MakeDescriptionRecord(text));
      return true;
    }
    case ListElementKind::Task: {
      updatefileinfo task;
      if (!ReadTaskRecord(read, task)) return false;
      AppendRecord(records, std::move(task));
      return true;
    }
    case ListElementKind::File: {
      updatefileinfo file;
      if (!ReadFileRecord(read, file) || !ReadPatchChildren(node, file)) return false;
      if (seen.Enter(file.path)) AppendRecord(records, std::move(file));
      return true;
    }
    case ListElementKind::Other:
      return true;
  }
  return true;
}

// Depth first in document order, a node before its children. An explicit stack
// rather than recursion, so a maliciously deep list cannot exhaust the stack.
bool WalkTree(const XmlNode& root, std::vector<updatefileinfo>& records) {
  SeenPaths seen;
  std::vector<XmlNode> pending{root};
  std::vector<XmlNode> children;
  while (!pending.empty()) {
    XmlNode node = std::move(pending.back());
    pending.pop_back();
    if (!VisitNode(node, seen, records) || !node.Children(children)) return false;
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return true;
}

// The first file record appended from `first` on whose path leaves the download folder.
const updatefileinfo* EscapingRecord(const std::vector<updatefileinfo>& records, std::size_t first) {
  for (std::size_t i = first; i < records.size(); ++i) {
    if (IsFileRecord(records[i]) && !IsContainedRecordPath(records[i].path)) return &records[i];
  }
  return nullptr;
}

// Everything after a successful load; false when a DOM call failed. `root_found`
// tells a list without an accepted root (or a refused one, named in
// `refused_path`) apart from a failing document.
bool ReadLoadedList(XmlDocument& document, const std::wstring& list_path, std::vector<updatefileinfo>& records,
                    bool as_remote, bool& root_found, bool& identifier_removed,
                    std::optional<std::wstring>& refused_path) {
  const std::size_t first = records.size();
  std::optional<XmlNode> root;
  if (!FindRoot(document, root)) return false;
  root_found = root.has_value();
  if (!root_found) return true;

  std::vector<XmlNode> settings;
  std::optional<XmlNode> guid, file_url;
  if (!root->Children(settings) || !FindChild(settings, list_names::kGuid, guid) ||
      !FindChild(settings, list_names::kFileUrl, file_url))
    return false;

  // Only the fetched list says where its files are. The installed list is read
  // after it during a check, and must not put the addresses back to the default.
  if (as_remote) {
    std::wstring url_template = kDefaultFileUrlTemplate;
    if (file_url && !file_url->Text(url_template)) return false;
    SetFileUrlTemplate(url_template);
  }

  if (!WalkTree(*root, records)) return false;
  // A fetched list that would place a file outside the download folder is no
  // list: none of its records stay.
  if (const updatefileinfo* escaping = as_remote ? EscapingRecord(records, first) : nullptr) {
    WriteLog(L"list refused: a file path leaves the download folder[" + escaping->path + L"]: " + list_path);
    refused_path = escaping->path;
    records.resize(first);
    root_found = false;
    return true;
  }

  // The identifier serves once: the saved copy goes without it.
  if (guid && !root->RemoveChild(*guid)) return false;
  identifier_removed = guid.has_value();
  return true;
}

void ShowListFormatError(const std::wstring& list_path, bool as_remote) {
  std::wstring list_url = as_remote ? ReadSetting(sections::kUpdateInfo, kListUrlKey) : std::wstring();
  std::optional<std::wstring> message =
      ListFormatErrorMessage(as_remote, list_url, list_path, FileExists(list_path),
                             Translate(kListFormatErrorText));
  if (message) AskReader({nullptr, *message, kListFormatErrorCaption, MB_OK | MB_ICONERROR});
}

}  // namespace

std::wstring FileUrlTemplate() { return UpdateListValues().file_url_template.Get(); }

void SetFileUrlTemplate(const std::wstring& url_template) { UpdateListValues().file_url_template.Set(url_template); }

namespace {

// One list document, however its bytes come in: `load` fills the document,
// `save_without_identifier` keeps the list once its one-time identifier is
// gone. Missing, unreadable or malformed lists are an ordinary outcome
// (nothing installed yet, a broken download): no message.
template <typename Load, typename Save>
bool ReadListDocument(const std::wstring& name, std::vector<updatefileinfo>& records, bool as_remote, Load load,
                      Save save_without_identifier, bool& identifier_removed,
                      std::optional<std::wstring>* refused_path) {
  if (refused_path) refused_path->reset();
  ComThreadScope com;
  XmlDocument document;
  if (!document.Create()) {
    WriteLog(L"The XML document object is not available; cannot read " + name);
    return false;
  }
  if (!load(document)) return false;
  bool root_found = false;
  std::optional<std::wstring> refused;
  const bool walked = ReadLoadedList(document, name, records, as_remote, root_found, identifier_removed, refused);
  if (refused_path) *refused_path = refused;
  if (!walked ||
      (identifier_removed && !save_without_identifier(document))) {
    ShowListFormatError(name, as_remote);
    return false;
  }
  return root_found;
}

}  // namespace

bool LoadUpdateList(const std::wstring& list_path, std::vector<updatefileinfo>& records, bool as_remote,
                    std::optional<std::wstring>* refused_path) {
  bool identifier_removed = false;
  return ReadListDocument(
      list_path, records, as_remote, [&](XmlDocument& document) { return document.Load(list_path); },
      [&](XmlDocument& document) { return document.Save(list_path); }, identifier_removed, refused_path);
}

bool ParseUpdateList(std::string_view bytes, const std::wstring& name, std::vector<updatefileinfo>& records,
                     bool as_remote, std::string* saved_form, std::optional<std::wstring>* refused_path) {
  bool identifier_removed = false;
  // Unchanged, the list keeps its exact bytes; only a list that lost its
  // identifier is written out again.
  const bool found = ReadListDocument(
      name, records, as_remote, [&](XmlDocument& document) { return document.LoadBytes(bytes); },
      [&](XmlDocument& document) { return !saved_form || document.SaveBytes(*saved_form); }, identifier_removed,
      refused_path);
  if (found && saved_form && !identifier_removed) saved_form->assign(bytes);
  return found;
}

}  // namespace tarvolin
