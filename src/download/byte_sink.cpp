#include "download/byte_sink.h"

#include "common/files.h"

namespace tarvolin {

bool MemorySink::Write(const char* bytes, std::size_t count) {
  bytes_.append(bytes, count);
  return true;
}

FileSink::FileSink(const std::wstring& path)
    : file_(OpenFileForWriting(path, FILE_SHARE_READ, WriteStart::kEmpty)) {}

FileSink::FileSink(const std::wstring& path, long long offset)
    : file_(OpenFileForWriting(path, FILE_SHARE_READ | FILE_SHARE_WRITE, WriteStart::kKeep)) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (file_ && !::SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN)) file_.reset();
}

bool FileSink::Rewind() {
  LARGE_INTEGER start{};
  if (!file_ || !::SetFilePointerEx(file_.get(), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(file_.get())) {
    return false;
  }
  length_ = 0;
  return true;
}

bool FileSink::Write(const char* bytes, std::size_t count) {
  if (!file_) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(file_.get(), bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
  length_ += written;
  return ok;
}

void FileSink::Flush() {
  if (file_) ::FlushFileBuffers(file_.get());
}

}  // namespace tarvolin
