#include "updatelist/remote_version.h"

#include "common/process_state.h"
#include "updatelist/list_values.h"

namespace tarvolin {

std::wstring RemoteVersionLabel() { return UpdateListValues().remote_version_label.Get(); }
void SetRemoteVersionLabel(const std::wstring& label) { UpdateListValues().remote_version_label.Set(label); }

}  // namespace tarvolin
