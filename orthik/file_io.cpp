/*
 * Reads a source into one buffer and writes a result's pieces into a replacement file, both in
 * bounded chunks. For a change in place, the caller passes one CFile to both calls: the read
 * leaves it open, and its handle then goes to the replacement. A CException thrown while bytes
 * move ends here as false or an error number.
 */
#include "orthik/file_io.h"

#include <errno.h>

#include <algorithm>
#include <new>
#include <string>

#include "platform/cfile.h"
#include "platform/env.h"
#include "platform/atomic_file.h"

namespace orthik {
namespace {

// 16 MiB, so the count cast to unsigned for Read always fits; with full reads, 40 MiB takes 16, 16
// and 8.
constexpr size_t kChunk = size_t(1) << 24;

}  // namespace

bool ReadWholeFile(const char* path, FileBytes* out, int* osError, CFile* hold) {
  int ignored = 0;
  int& err = osError ? *osError : ignored;
  err = 0;
  CFile own;
  CFile& file = hold ? *hold : own;
  if (!file.Open(path, hold ? CFile::modeRead | CFile::shareExclusive : CFile::modeRead, &err)) return false;
  try {
    const uint64_t length = file.GetLength();
    if (length > kMaxSourceBytes) err = EFBIG;
    if (length == 0 || length > kMaxSourceBytes) return false;
    const size_t size = static_cast<size_t>(length);
    // Not zero-filled first: every byte is read into it, or the read fails.
    tsk::Env::Current()->CheckAllocation(size);
    tsk::PageBuffer data;
    if (!data.Allocate(size)) throw CMemoryException();
    size_t got = 0;
    while (got < size) {
      const unsigned n = file.Read(data.get() + got, static_cast<unsigned>(std::min(kChunk, size - got)));
      // The file ended before its measured length: got stays below size, and the call fails with
      // err still 0.
      if (n == 0) break;
      got += n;
    }
    if (got != size) return false;
    // Unless held, the source is closed before anything is written.
    if (!hold) file.Close();
    // Set only after a full read, so a failure leaves the caller's *out untouched.
    out->data = std::move(data);
    out->size = size;
    return true;
  } catch (const CMemoryException&) {
    err = ENOMEM;
    return false;
  } catch (const CFileException& e) {
    err = e.GetOsError();
    return false;
  } catch (const CException&) {
    return false;
  }
}

int ReplaceFile(const char* destination, const Output& output, CFile* held) {
  if (!destination) return EINVAL;
  int err = 0;
  std::unique_ptr<tsk::FileReplacement> r =
      tsk::FileReplacement::Begin(destination, &err, held ? held->Handle() : nullptr);
  // Without a reason, EIO stands in, since 0 would mean success.
  if (!r) return err ? err : EIO;
  try {
    for (const Output::Piece& p : output.pieces())
      for (size_t done = 0; done < p.size;) {
        const size_t n = std::min(kChunk, p.size - done);
        r->out().Write(p.data + done, n);
        done += n;
      }
  } catch (const CFileException& e) {
    return e.GetOsError() ? e.GetOsError() : EIO;  // the temporary file goes with r
  } catch (const CException&) {
    return EIO;
  }
  return r->Commit();
}

}  // namespace orthik
