// Small file-system helpers over the Win32 API.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/unique_handle.h"

namespace tarvolin {

bool FileExists(const std::wstring& path);       // a file or a folder
bool DirectoryExists(const std::wstring& path);
// Creates the folder and every missing level above it; true when it exists afterwards.
bool CreateDirectoryTree(const std::wstring& path);
// Creates or truncates the file and writes the bytes (OpenFileForWriting).
bool WriteWholeFile(const std::wstring& path, std::string_view bytes);
// The file `path` names, opened (created when missing) for writing, never
// truncated. Refused, as null with ERROR_CANT_RESOLVE_FILENAME, when what was
// opened is not the plain file the path spells: a link, a second name of
// another file (a hard link), or a file reached through a link on any folder
// of the path. The check is made on the open handle, so that nothing swapped
// in afterwards changes what is written.
unique_hfile OpenPlainFileForWriting(const std::wstring& path, DWORD share);
// Opens `path` for writing, creating it when missing, emptied (kEmpty) or as
// it is (kKeep). The one way the program opens a file it writes: in the
// elevated run only the plain file the path spells (OpenPlainFileForWriting).
enum class WriteStart { kEmpty, kKeep };
unique_hfile OpenFileForWriting(const std::wstring& path, DWORD share, WriteStart start,
                                DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// `path` spelled in full with long names, as the final path of a file that is
// reached through no link spells it; empty when it cannot be told (a path
// that does not exist has no long name).
std::wstring LongFullPath(const std::wstring& path);
// The final path of what `handle` names, without the "\\?\" prefix (a share
// as "\\server\share\..."); empty when the system cannot tell.
std::wstring FinalPathOf(HANDLE handle);
std::optional<std::string> ReadWholeFile(const std::wstring& path);
// Deletes every file under `folder` (read-only ones too) and then the folders.
// A link (junction, symbolic link, mount point) met on the way is removed
// itself and never entered, so nothing outside the tree is ever deleted; a
// link the system cannot remove on its own stays. A drive or share root, the
// empty path and a path that is no folder are refused (false, nothing
// touched). True when the folder is gone afterwards.
bool DeleteTree(const std::wstring& folder);
// Moves source to destination, replacing it, and rides out files that other
// programs (scanners, indexers) hold for a moment: up to 20 tries to delete the
// destination, then up to 20 tries to move, 800 ms apart. False when the source
// is missing or the destination never appears.
bool RobustRename(const std::wstring& source, const std::wstring& destination);
// Full path of this executable.
std::wstring ExecutablePath();
// Folder part of a path, without the trailing backslash ("" when none).
std::wstring FolderOf(const std::wstring& path);
// File name part of a path (after the last backslash or slash).
std::wstring FileNameOf(const std::wstring& path);
std::wstring WindowsFolder();
std::wstring SystemFolder();
// Length of a file from its attributes, without opening or reading it.
std::optional<long long> FileLength(const std::wstring& path);

}  // namespace tarvolin
