/*
 * Reads zip archives on Windows through minizip. OpenArchive opens the file with minizip's win32
 * file functions, and ZipArchive reads every central record once into entries_; the free functions
 * then check the handle and index before calling into that class. Extraction seeks to an entry's
 * saved position and, for encrypted entries, checks the traditional encryption header itself
 * before opening the entry with the password. It then streams the data and accepts the entry only
 * when the close reports success and the bytes read equal the recorded size. At most one entry is
 * open at a time. open_entry_ and open_entry_read_ track it so that piecewise reads can continue
 * across calls.
 */
#include "archive/zip_archive.h"

// unzip.h first: iowin32.h relies on the declarations it brings in.
#include <unzip.h>
#include <iowin32.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <variant>
#include <vector>

#include "archive/zip_rules.h"
#include "common/files.h"
#include "common/text_encoding.h"
#include "common/unique_handle.h"

namespace tarvolin {
namespace {

// Extraction streams through one buffer of this size per handle.
constexpr std::size_t kStreamBufferSize = 16 * 1024;
// Traditional encryption puts this many bytes before the entry's data.
constexpr std::size_t kEncryptionHeaderSize = 12;
// Bit 0 of the entry's general purpose flag, tested by Encrypted.
constexpr std::uint32_t kEncryptedFlag = 0x1;

inline void CloseUnzipFile(unzFile file) { unzClose(file); }
using unique_unzfile = unique_any<detail::NullTraits<unzFile, CloseUnzipFile>>;

// Splits the 64-bit interval count into its halves; 0x0000000100000002 gives high 1 and low 2.
FILETIME ToFileTime(std::uint64_t intervals) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(intervals & 0xffffffffu);
  time.dwHighDateTime = static_cast<DWORD>(intervals >> 32);
  return time;
}

// DOS times are local times of the machine that made the archive; we take
// them as local times of this one, as everybody does.
FILETIME DosDateTimeToUtc(std::uint32_t dos_date_time) {
  // If the DOS value does not convert, the zeroed utc is returned unchanged.
  FILETIME local{}, utc{};
  if (!::DosDateTimeToFileTime(HIWORD(dos_date_time), LOWORD(dos_date_time), &local)) return utc;
  ::LocalFileTimeToFileTime(&local, &utc);
  return utc;
}

// A write time in the field stands in for the times the field leaves out.
void ApplyExtendedTimestamps(const ExtendedTimestamps& times, ArchiveItem& item) {
  // The write time is applied first, so access and creation fields present in the same record
  // override its copies.
  if (times.last_write) {
    FILETIME write = ToFileTime(UnixSecondsToFileTime(*times.last_write));
    item.last_write_time = item.last_access_time = item.creation_time = write;
  }
  if (times.last_access) item.last_access_time = ToFileTime(UnixSecondsToFileTime(*times.last_access));
  if (times.creation) item.creation_time = ToFileTime(UnixSecondsToFileTime(*times.creation));
}

// Grows the buffer to whatever GetFullPathNameW asks for and tries again; empty on failure.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return L"";
    // A length that fits excludes the terminator, so the resize drops the unused tail.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    // A length that does not fit includes the terminator; the next pass has room for it.
    full.resize(length);
  }
}

// Ordinal comparison with case folding, so locale rules play no part.
bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool IsDirectory(const ArchiveItem& item) { return (item.attributes & entry_attributes::kDirectory) != 0; }

// Only four attribute bits pass through; an entry with none of them, for example one with only the
// directory bit, gets FILE_ATTRIBUTE_NORMAL.
DWORD FileAttributesOf(const ArchiveItem& item) {
  using namespace entry_attributes;
  DWORD attributes = item.attributes & (kReadOnly | kHidden | kSystem | kArchive);
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Read-only is cleared first because DeleteFileW refuses a read-only file.
void DeletePartialFile(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

// position lets OpenEntry seek straight to the entry; stored_name keeps the raw bytes that Find
// compares exactly.
struct EntryRecord {
  unz64_file_pos position{};
  unz_file_info64 info{};
  std::string stored_name;
  ArchiveItem item;
};

}  // namespace

// One open archive: the reader, the password, every entry's central record
// (read once at open, so listing never moves the reader), and the entry that
// is open for piecewise reading.
class ZipArchive {
 public:
  ZipArchive(unique_unzfile file, std::optional<std::string> password, std::wstring base_folder)
      : file_(std::move(file)), password_(std::move(password)), base_folder_(std::move(base_folder)) {}
  // The open entry is closed in the body, before the member destructors close the unzFile itself.
  ~ZipArchive() { CloseOpenEntry(); }

  ArchiveResult ReadCentralDirectory();
  int Count() const { return static_cast<int>(entries_.size()); }
  bool ValidIndex(int index) const { return index >= 0 && index < Count(); }
  const EntryRecord& Entry(int index) const { return entries_[index]; }
  int Find(const std::wstring& name, bool ignore_case) const;

  ArchiveResult ExtractToFile(int index, const std::wstring& output_path);
  ArchiveResult ExtractToBuffer(int index, std::span<char> buffer, std::size_t& bytes_read);
  void CloseOpenEntry();

 private:
  bool Encrypted(int index) const { return (entries_[index].info.flag & kEncryptedFlag) != 0; }
  ArchiveResult OpenEntry(int index);
  ArchiveResult CheckPassword(int index);
  // Bytes read (0 at the end of the entry), or a failure.
  std::variant<std::size_t, ArchiveResult> ReadPiece(char* buffer, std::size_t size);
  ArchiveResult FinishEntry();
  static ArchiveResult ReadError(int code, bool encrypted);
  std::optional<std::wstring> ResolveOutputPath(const std::wstring& output_path, bool directory) const;
  ArchiveResult WriteEntry(HANDLE output);
  void ApplyLocalTimestamps(ArchiveItem& item);

  unique_unzfile file_;
  std::optional<std::string> password_;
  std::wstring base_folder_;  // full path with a trailing backslash
  std::vector<EntryRecord> entries_;
  // -1 means no entry is open.
  int open_entry_ = -1;
  // Bytes handed out from the open entry so far, compared with uncompressed_size by FinishEntry.
  std::uint64_t open_entry_read_ = 0;
  // Allocated on first use by WriteEntry and reused for every later file.
  std::vector<char> stream_buffer_;
};

// Walks the central directory in order; any failing entry fails the whole open. The count is
// capped at INT_MAX because indexes are ints.
ArchiveResult ZipArchive::ReadCentralDirectory() {
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(file_.get(), &global) != UNZ_OK) return ArchiveResult::kReadFailed;
  if (global.number_entry > static_cast<ZPOS64_T>(INT_MAX)) return ArchiveResult::kReadFailed;
  entries_.reserve(static_cast<std::size_t>(global.number_entry));
  for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
    // The first pass positions on the first record; each later pass advances by one.
    int step = i == 0 ? unzGoToFirstFile(file_.get()) : unzGoToNextFile(file_.get());
    if (step != UNZ_OK) return ArchiveResult::kReadFailed;
    EntryRecord record;
    // The first call only learns the name and extra field sizes, so the second call can fill
    // buffers of exactly that size.
    if (unzGetCurrentFileInfo64(file_.get(), &record.info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return ArchiveResult::kHeaderFailed;
    record.stored_name.resize(record.info.size_filename);
    std::string extra(record.info.size_file_extra, '\0');
    if (unzGetCurrentFileInfo64(file_.get(), &record.info, record.stored_name.data(),
                                static_cast<uLong>(record.stored_name.size()), extra.data(),
                                static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK ||
        unzGetFilePos64(file_.get(), &record.position) != UNZ_OK)
      return ArchiveResult::kHeaderFailed;

    ArchiveItem& item = record.item;
    item.index = static_cast<int>(i);
    std::wstring decoded = Utf8ToWide(record.stored_name);
    // The cut applies to the decoded name, before MakeSafeEntryName sees it.
    if (decoded.size() > kMaxEntryNameLength) decoded.resize(kMaxEntryNameLength);
    item.name = MakeSafeEntryName(decoded);
    // A ":" left after the drive is gone names an alternate data stream of
    // the file before it: such an archive is refused whole.
    if (item.name.find(L':') != std::wstring::npos) return ArchiveResult::kHeaderFailed;
    // Attributes are derived from the decoded name, not from the safe-made one.
    item.attributes = EntryAttributes(record.info.version, record.info.external_fa, decoded);
    item.creation_time = item.last_access_time = item.last_write_time = DosDateTimeToUtc(record.info.dosDate);
    // An extended timestamp field overrides the DOS time set just above.
    if (auto times = FindExtendedTimestamps(extra)) ApplyExtendedTimestamps(*times, item);
    item.compressed_size = record.info.compressed_size;
    item.uncompressed_size = record.info.uncompressed_size;
    entries_.push_back(std::move(record));
  }
  return ArchiveResult::kOk;
}

// Exact mode compares raw stored bytes with the UTF-8 form of name; case-insensitive mode decodes
// each stored name. The first match wins, so duplicate names resolve to the lowest index.
int ZipArchive::Find(const std::wstring& name, bool ignore_case) const {
  const std::string wanted = WideToUtf8(name);
  for (const EntryRecord& entry : entries_) {
    bool same = ignore_case ? SameTextIgnoringCase(Utf8ToWide(entry.stored_name), name) : entry.stored_name == wanted;
    if (same) return entry.item.index;
  }
  return -1;
}

// Garbage from a wrong password shows up as bad data; the header check lets
// one wrong password in 256 through to here.
ArchiveResult ZipArchive::ReadError(int code, bool encrypted) {
  switch (code) {
    case UNZ_ERRNO:
      return ArchiveResult::kReadFailed;
    case UNZ_PARAMERROR:
      return ArchiveResult::kBadArguments;
    default:
      return encrypted ? ArchiveResult::kWrongPassword : ArchiveResult::kCorruptData;
  }
}

// With no password given, an encrypted entry is refused outright.
ArchiveResult ZipArchive::CheckPassword(int index) {
  if (!password_) return ArchiveResult::kWrongPassword;
  // minizip decrypts whatever password it is given; read the header raw and
  // check it ourselves so a wrong password is told apart from corrupt data.
  if (unzOpenCurrentFile2(file_.get(), nullptr, nullptr, 1) != UNZ_OK) return ArchiveResult::kHeaderFailed;
  char header[kEncryptionHeaderSize];
  // Opened raw and without a password, the first bytes read are the stored encryption header.
  // Closing afterwards leaves the current entry in place, so OpenEntry can reopen it normally.
  int got = unzReadCurrentFile(file_.get(), header, sizeof header);
  unzCloseCurrentFile(file_.get());
  // A short read means the entry is shorter than the header itself.
  if (got != static_cast<int>(sizeof header)) return ArchiveResult::kReadFailed;
  const unz_file_info64& info = entries_[index].info;
  const std::uint8_t check = EncryptionCheckByte(info.flag, info.crc, info.dosDate);
  return PasswordMatchesHeader(*password_, std::string_view(header, sizeof header), check)
             ? ArchiveResult::kOk
             : ArchiveResult::kWrongPassword;
}

// Reopening the index that is already open returns at once; that is how repeated ExtractToBuffer
// calls continue where they stopped.
ArchiveResult ZipArchive::OpenEntry(int index) {
  if (open_entry_ == index) return ArchiveResult::kOk;
  CloseOpenEntry();
  // Seeks by the position saved at open, not by name.
  if (unzGoToFilePos64(file_.get(), &entries_[index].position) != UNZ_OK) return ArchiveResult::kReadFailed;
  const bool encrypted = Encrypted(index);
  if (encrypted) {
    if (ArchiveResult check = CheckPassword(index); check != ArchiveResult::kOk) return check;
  }
  // A password given for a plain entry would scramble it.
  if (unzOpenCurrentFilePassword(file_.get(), encrypted ? password_->c_str() : nullptr) != UNZ_OK)
    return ArchiveResult::kHeaderFailed;
  open_entry_ = index;
  open_entry_read_ = 0;
  return ArchiveResult::kOk;
}

// Does nothing when no entry is open, so callers may invoke it freely.
void ZipArchive::CloseOpenEntry() {
  if (open_entry_ < 0) return;
  unzCloseCurrentFile(file_.get());
  open_entry_ = -1;
}

std::variant<std::size_t, ArchiveResult> ZipArchive::ReadPiece(char* buffer, std::size_t size) {
  // unzReadCurrentFile returns an int, so a larger request is clamped and just reads partially.
  const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX));
  int got = unzReadCurrentFile(file_.get(), buffer, chunk);
  if (got < 0) return ReadError(got, Encrypted(open_entry_));
  open_entry_read_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

// Closes the entry after its last byte; the CRC and the size prove the content.
ArchiveResult ZipArchive::FinishEntry() {
  // Precondition: an entry is open and has been read to its end. A clean close with a short count
  // is reported as a CRC error, which ReadError turns into a wrong password or corrupt data.
  const int index = open_entry_;
  const bool complete = open_entry_read_ == entries_[index].info.uncompressed_size;
  int closed = unzCloseCurrentFile(file_.get());
  open_entry_ = -1;
  if (closed == UNZ_OK && complete) return ArchiveResult::kOk;
  return ReadError(closed == UNZ_OK ? UNZ_CRCERROR : closed, Encrypted(index));
}

std::optional<std::wstring> ZipArchive::ResolveOutputPath(const std::wstring& output_path, bool directory) const {
  std::wstring path = output_path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (IsAbsoluteOutputPath(path)) return path;
  // With no base folder known, every relative path is refused.
  if (base_folder_.empty()) return std::nullopt;
  // Relative paths usually come from entry names: they must stay under the base folder.
  std::wstring full = FullPath(base_folder_ + MakeSafeEntryName(path));
  std::wstring_view base = base_folder_;
  if (full.size() > base.size() && SameTextIgnoringCase(std::wstring_view(full).substr(0, base.size()), base))
    return full;
  // A directory entry may name the base folder itself; creating it is harmless.
  if (directory && (SameTextIgnoringCase(full, base) || SameTextIgnoringCase(full + L"\\", base))) return full;
  return std::nullopt;
}

// Reads until ReadPiece returns 0 and leaves the entry open; the caller runs FinishEntry. A short
// write counts as a failure.
ArchiveResult ZipArchive::WriteEntry(HANDLE output) {
  if (stream_buffer_.empty()) stream_buffer_.resize(kStreamBufferSize);
  for (;;) {
    auto piece = ReadPiece(stream_buffer_.data(), stream_buffer_.size());
    if (auto* failure = std::get_if<ArchiveResult>(&piece)) return *failure;
    const std::size_t got = std::get<std::size_t>(piece);
    if (got == 0) return ArchiveResult::kOk;
    DWORD written = 0;
    if (!::WriteFile(output, stream_buffer_.data(), static_cast<DWORD>(got), &written, nullptr) || written != got)
      return ArchiveResult::kWriteFailed;
  }
}

// The local header's copy of the time stamp field may carry the access and
// creation times that the central copy leaves out.
void ZipArchive::ApplyLocalTimestamps(ArchiveItem& item) {
  // Called without a buffer, the call reports the size of the open entry's local extra field.
  int size = unzGetLocalExtrafield(file_.get(), nullptr, 0);
  if (size <= 0) return;
  std::string extra(static_cast<std::size_t>(size), '\0');
  // On any mismatch the central times stay as they are.
  if (unzGetLocalExtrafield(file_.get(), extra.data(), static_cast<unsigned>(size)) != size) return;
  if (auto times = FindExtendedTimestamps(extra)) ApplyExtendedTimestamps(*times, item);
}

// Closes any piecewise read so the file starts at byte 0. Works on a copy of the item, so local
// timestamps never change the listed record.
ArchiveResult ZipArchive::ExtractToFile(int index, const std::wstring& output_path) {
  CloseOpenEntry();
  ArchiveItem item = entries_[index].item;
  const bool directory = IsDirectory(item);
  std::optional<std::wstring> path = ResolveOutputPath(output_path, directory);
  if (!path) return ArchiveResult::kCreateFailed;
  // Directory entries create the folder without opening the entry.
  if (directory) return CreateDirectoryTree(*path) ? ArchiveResult::kOk : ArchiveResult::kCreateFailed;

  // Open the entry first: a wrong password must not cost the caller an existing file.
  if (ArchiveResult opened = OpenEntry(index); opened != ArchiveResult::kOk) return opened;
  ApplyLocalTimestamps(item);
  std::wstring folder = FolderOf(*path);
  // A failure here is not checked; opening the output file then fails and reports it.
  if (!folder.empty()) CreateDirectoryTree(folder);
  unique_hfile output(
      OpenFileForWriting(*path, 0, WriteStart::kEmpty, FileAttributesOf(item)));
  if (!output) {
    CloseOpenEntry();
    return ArchiveResult::kCreateFailed;
  }
  ArchiveResult result = WriteEntry(output.get());
  // FinishEntry runs only after all data has been read, since it compares the byte count.
  if (result == ArchiveResult::kOk) result = FinishEntry();
  CloseOpenEntry();
  if (result == ArchiveResult::kOk) {
    ::SetFileTime(output.get(), &item.creation_time, &item.last_access_time, &item.last_write_time);
    return result;
  }
  // The handle is closed first so that DeleteFileW can remove the file.
  output.reset();
  DeletePartialFile(*path);
  return result;
}

// Fills the buffer as far as the entry allows. When it is full, unzeof tells whether that was the
// last byte: a 100-byte entry read into a 100-byte buffer returns kOk, not kMoreData. After
// kMoreData the entry stays open for the next call with the same index.
ArchiveResult ZipArchive::ExtractToBuffer(int index, std::span<char> buffer, std::size_t& bytes_read) {
  bytes_read = 0;
  if (ArchiveResult opened = OpenEntry(index); opened != ArchiveResult::kOk) return opened;
  while (bytes_read < buffer.size()) {
    auto piece = ReadPiece(buffer.data() + bytes_read, buffer.size() - bytes_read);
    if (auto* failure = std::get_if<ArchiveResult>(&piece)) {
      // Closed on failure, so the next call starts the entry over.
      CloseOpenEntry();
      return *failure;
    }
    const std::size_t got = std::get<std::size_t>(piece);
    if (got == 0) return FinishEntry();
    bytes_read += got;
  }
  // unzeof returns 1 when the entry has no bytes left.
  if (unzeof(file_.get()) == 1) return FinishEntry();
  return ArchiveResult::kMoreData;
}

void ZipArchiveCloser::operator()(ZipArchive* archive) const noexcept { delete archive; }

// A null result pointer sends the outcome into a local that is then dropped.
ArchiveHandle OpenArchive(const std::wstring& path, std::optional<std::string> password, ArchiveResult* result) {
  ArchiveResult ignored;
  ArchiveResult& outcome = result ? *result : ignored;
  zlib_filefunc64_def functions{};
  fill_win32_filefunc64W(&functions);
  unique_unzfile file(unzOpen2_64(path.c_str(), &functions));
  if (!file) {
    outcome = ArchiveResult::kReadFailed;
    return nullptr;
  }
  // minizip takes the password as a C string.
  if (password) password->resize(std::strlen(password->c_str()));
  std::wstring full = FullPath(path);
  // Keeps the trailing separator. With no separator, npos + 1 is 0 and the base is empty, so
  // relative output paths are refused.
  std::wstring base_folder = full.substr(0, full.find_last_of(L"\\/") + 1);
  ArchiveHandle archive(new ZipArchive(std::move(file), std::move(password), std::move(base_folder)));
  outcome = archive->ReadCentralDirectory();
  // On failure the handle is destroyed here, which closes the archive.
  if (outcome != ArchiveResult::kOk) return nullptr;
  return archive;
}

ArchiveResult GetArchiveItem(ZipArchive* archive, int index, ArchiveItem& item) {
  if (!archive) return ArchiveResult::kBadArguments;
  // Index -1 asks only for the entry count, returned in item.index.
  if (index == -1) {
    item = ArchiveItem{};
    item.index = archive->Count();
    return ArchiveResult::kOk;
  }
  if (!archive->ValidIndex(index)) return ArchiveResult::kBadArguments;
  item = archive->Entry(index).item;
  return ArchiveResult::kOk;
}

ArchiveResult FindArchiveItem(ZipArchive* archive, const std::wstring& name, bool ignore_case, int& index,
                              ArchiveItem& item) {
  // Set before any check, so callers see -1 on every failure.
  index = -1;
  if (!archive) return ArchiveResult::kBadArguments;
  index = archive->Find(name, ignore_case);
  if (index < 0) return ArchiveResult::kNoSuchEntry;
  item = archive->Entry(index).item;
  return ArchiveResult::kOk;
}

ArchiveResult ExtractItemToFile(ZipArchive* archive, int index, const std::wstring& output_path) {
  if (!archive || !archive->ValidIndex(index)) return ArchiveResult::kBadArguments;
  return archive->ExtractToFile(index, output_path);
}

ArchiveResult ExtractItemToBuffer(ZipArchive* archive, int index, std::span<char> buffer, std::size_t& bytes_read) {
  bytes_read = 0;
  // An empty buffer is rejected, since no progress could be made with it.
  if (!archive || !archive->ValidIndex(index) || buffer.empty()) return ArchiveResult::kBadArguments;
  return archive->ExtractToBuffer(index, buffer, bytes_read);
}

ArchiveResult ExtractItemToString(ZipArchive* archive, int index, std::string& content) {
  content.clear();
  if (!archive || !archive->ValidIndex(index)) return ArchiveResult::kBadArguments;
  archive->CloseOpenEntry();  // always from the start
  // One stack buffer of the stream size is refilled on each pass.
  char piece[kStreamBufferSize];
  for (;;) {
    std::size_t got = 0;
    ArchiveResult result = archive->ExtractToBuffer(index, piece, got);
    // Appended before the result is checked, so the final piece that comes with kOk is kept; any
    // failure clears everything.
    content.append(piece, got);
    if (result != ArchiveResult::kMoreData) {
      if (result != ArchiveResult::kOk) content.clear();
      return result;
    }
  }
}

ArchiveResult CloseArchive(ArchiveHandle& archive) {
  // A null handle reports kBadArguments; reset runs ZipArchiveCloser.
  if (!archive) return ArchiveResult::kBadArguments;
  archive.reset();
  return ArchiveResult::kOk;
}

}  // namespace tarvolin
