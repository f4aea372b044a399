// CFile: a file object with the open modes, reads, writes, seeks and
// exceptions the library is written against, over the current Env.
#ifndef TSK_PLATFORM_CFILE_H
#define TSK_PLATFORM_CFILE_H

#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"
#include "platform/exceptions.h"

class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,  // with modeWrite: create, or truncate an existing file
    // With modeRead: an exclusive lock instead of the shared one, for a file
    // held while it is replaced.
    shareExclusive = 0x0010,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  ~CFile() { Abort(); }
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens with a shared lock (modeRead alone) or an exclusive one (every
  // other mode; see tsk::Env). Returns false without
  // throwing when the file cannot be opened; *osError (when given) then
  // holds the errno value.
  bool Open(const char* path, unsigned flags, int* osError = nullptr);
  bool IsOpen() const { return file_ != nullptr; }
  // The open file itself (null when closed), for the replacement routine.
  tsk::FileHandle* Handle() const { return file_.get(); }

  // Returns the number of bytes read: fewer than n only at the end of file.
  // Throws CFileException when the read fails.
  unsigned Read(void* buf, unsigned n) {
    if (!file_) ThrowNotOpen();
    return static_cast<unsigned>(file_->Read(buf, n));
  }
  // See tsk::FileHandle::Peek; null when the file is not open.
  const uint8_t* Peek(uint64_t offset, size_t* avail) const { return file_ ? file_->Peek(offset, avail) : nullptr; }
  // Writes all n bytes or throws CFileException.
  void Write(const void* buf, unsigned n);
  // Returns the new position; throws CFileException for a position before
  // the start or a closed file.
  uint64_t Seek(int64_t offset, SeekPosition from);
  uint64_t GetPosition() const;
  uint64_t GetLength();
  void Flush();
  // Closes the file; throws CFileException when closing fails (the file is
  // closed afterwards either way). Closing a closed file does nothing.
  void Close();
  // Closes without throwing.
  void Abort();

 private:
  [[noreturn]] static void ThrowNotOpen();

  std::unique_ptr<tsk::FileHandle> file_;
};

#endif  // TSK_PLATFORM_CFILE_H
