// An image file handle of the library, released when the object goes, so
// that each file is closed (and its exclusive hold dropped) before the next.
#ifndef TESSARK_CLI_EXIF_HANDLE_H
#define TESSARK_CLI_EXIF_HANDLE_H

#include <cstddef>
#include <string>

#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tessark_cli {

class ExifHandle {
 public:
  ExifHandle() = default;
  ~ExifHandle() { tskExifGetDataEnd(h_); }
  ExifHandle(const ExifHandle&) = delete;
  ExifHandle& operator=(const ExifHandle&) = delete;

  // tskExifGetDataBegin; its result.
  int Open(const std::string& path, int load) { return tskExifGetDataBegin(path.c_str(), load, &h_); }
  // tskExifOpenImage (an image of any container); its result.
  int OpenImage(const std::string& path, int load) { return tskExifOpenImage(path.c_str(), load, &h_); }
  void* get() const { return h_; }

  // The thumbnail's bytes (tskExifGetDCFThumbBytes) and the sound clip's
  // RIFF file (tskExifGetAudioBytes), copied out of the open file by the
  // library with the same bounds as its file outputs. False when there is
  // none or it cannot be read; the library's report says which.
  bool Thumbnail(std::string* out) const { return Copy(tskExifGetDCFThumbBytes, out); }
  bool Audio(std::string* out) const { return Copy(tskExifGetAudioBytes, out); }

 private:
  using Getter = int (*)(void*, void*, size_t, size_t*);
  // Asks for the length first, then for the bytes into a buffer of that size.
  bool Copy(Getter get, std::string* out) const {
    size_t length = 0;
    if (!get(h_, nullptr, 0, &length)) return false;
    out->assign(length, '\0');
    size_t copied = 0;
    if (!get(h_, out->data(), out->size(), &copied) || copied != length) {
      out->clear();
      return false;
    }
    return true;
  }

  void* h_ = nullptr;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_EXIF_HANDLE_H
