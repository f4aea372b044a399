/*
 * Passes file operations to a tsk::FileHandle that the current Env opens and file_ owns; file_ is
 * null whenever no file is open. Open reports failure through its result, while writes, seeks,
 * position and length queries and flushes throw with EBADF on a closed object.
 */
#include "platform/cfile.h"

#include <errno.h>

#include <string>
#include <utility>

namespace {
CFileException NotOpen() { return CFileException(CFileException::generic, EBADF); }
}  // namespace

bool CFile::Open(const char* path, unsigned flags, int* osError) {
  // Runs before the path check, so even a failed Open leaves the previous file closed.
  Abort();
  int err = 0;
  if (!path || !*path) {
    if (osError) *osError = ENOENT;
    return false;
  }
  tsk::OpenMode mode;
  if (flags & modeCreate)
    mode = tsk::kOpenCreateWrite;
  else if (flags & modeReadWrite)
    mode = tsk::kOpenReadWrite;
  else if (flags & modeWrite)
    mode = tsk::kOpenReadWrite;
  else
    mode = (flags & shareExclusive) ? tsk::kOpenReadExclusive : tsk::kOpenRead;
  try {
    file_ = tsk::Env::Current()->Open(path, mode, &err);
  } catch (const CException&) {
    file_.reset();
    // Gives the caller a nonzero errno when Env threw without setting one.
    if (!err) err = EIO;
  }
  if (!file_) {
    if (osError) *osError = err;
    return false;
  }
  return true;
}

void CFile::ThrowNotOpen() { throw NotOpen(); }

void CFile::Write(const void* buf, unsigned n) {
  if (!file_) throw NotOpen();
  file_->Write(buf, n);
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (!file_) throw NotOpen();
  return file_->Seek(offset, from);
}

uint64_t CFile::GetPosition() const {
  if (!file_) throw NotOpen();
  return file_->Position();
}

uint64_t CFile::GetLength() {
  if (!file_) throw NotOpen();
  return file_->Length();
}

void CFile::Flush() {
  if (!file_) throw NotOpen();
  file_->Sync();
}

void CFile::Close() {
  if (!file_) return;
  // Moved out first, so file_ is already null if the handle's Close throws.
  std::unique_ptr<tsk::FileHandle> f = std::move(file_);
  f->Close();
}

void CFile::Abort() {
  if (!file_) return;
  try {
    Close();
  } catch (const CException&) {
  }
  file_.reset();
}
