#include "orthik/file_io.h"

#include <errno.h>

#include <algorithm>
#include <string>

#include "platform/cfile.h"
#include "platform/env.h"
#include "platform/temp_file.h"

namespace orthik {
namespace {

constexpr size_t kChunk = size_t(1) << 24;

void WriteAll(tsk::FileHandle& file, const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t n = std::min(kChunk, size - done);
    file.Write(data + done, n);
    done += n;
  }
}

}  // namespace

bool ReadWholeFile(const char* path, FileBytes* out, int* osError) {
  int ignored = 0;
  int& err = osError ? *osError : ignored;
  err = 0;
  CFile file;
  if (!file.Open(path, CFile::modeRead, &err)) return false;
  try {
    const uint64_t length = file.GetLength();
    if (length > kMaxSourceBytes) err = EFBIG;
    if (length == 0 || length > kMaxSourceBytes) return false;
    const size_t size = static_cast<size_t>(length);
    std::unique_ptr<uint8_t[]> data = tsk::NewArray<uint8_t>(size);
    size_t got = 0;
    while (got < size) {
      const unsigned n = file.Read(data.get() + got, static_cast<unsigned>(std::min(kChunk, size - got)));
      if (n == 0) break;
      got += n;
    }
    if (got != size) return false;
    // The source is closed before anything is written, so a destination
    // that is the source itself can be renamed over.
    file.Close();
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

bool ReplaceFile(const char* destination, const uint8_t* data, size_t size) {
  tsk::Env* env = tsk::Env::Current();
  std::string temp;
  int err = 0;
  std::unique_ptr<tsk::FileHandle> file = tsk::CreateTempFileBeside(destination, "orthik", &temp, &err);
  if (!file) return false;

  bool ok = false;
  try {
    WriteAll(*file, data, size);
    file->Sync();
    file->Close();
    ok = true;
  } catch (const CException&) {
  }
  file.reset();

  if (ok) {
    // Honour the platform's exclusive opens: a destination that another
    // open holds (a metadata handle on it, say) is not replaced under it.
    // Any other reason the open fails (no such file yet, no read access)
    // leaves the decision to the rename.
    std::unique_ptr<tsk::FileHandle> guard;
    err = 0;
    try {
      guard = env->Open(destination, tsk::kOpenReadExclusive, &err);
    } catch (const CException&) {
      guard.reset();
    }
    if (!guard && err == EWOULDBLOCK) {
      ok = false;
    } else {
      try {
        ok = env->Rename(temp, destination) == 0;
      } catch (const CException&) {
        ok = false;
      }
    }
    if (guard) {
      try {
        guard->Close();
      } catch (const CException&) {
      }
    }
  }
  if (!ok) {
    try {
      env->Remove(temp);
    } catch (const CException&) {
    }
  }
  return ok;
}

}  // namespace orthik
