#include "jpeg/seg_header.h"

#include <cstring>

bool CJpegSegHeader::ReadPart(CFile& file, void* dst, unsigned n) {
  uint8_t tmp[64];
  // A short read must leave the previous bytes in place, so read aside first.
  unsigned got = file.Read(tmp, n);
  std::memcpy(dst, tmp, got);
  return got == n;
}

bool CJpegSegHeader::Read(CFile& file) {
  return ReadPart(file, marker, 2) && ReadPart(file, length, 2);
}

void CJpegSegHeader::SkipToNext(CFile& file) const {
  file.Seek(static_cast<int64_t>(Length()) + 2 - Size(), CFile::current);
}
