#include "jpeg/fpxr_header.h"

#include <cstring>

bool CFpxrHeader::Read(CFile& file) {
  return CJpegSegHeader::Read(file) && ReadPart(file, ident, 5) && ReadPart(file, &version, 1) &&
         ReadPart(file, &type, 1);
}

bool CFpxrListHeader::Read(CFile& file) {
  if (!CFpxrHeader::Read(file)) return false;
  // Read into a local pair so that a short read keeps the previous number.
  uint8_t be[2] = {uint8_t(count >> 8), uint8_t(count)};
  const bool ok = ReadPart(file, be, 2);
  count = static_cast<uint16_t>((be[0] << 8) | be[1]);
  return ok;
}

bool CFpxrStreamHeader::Read(CFile& file) {
  return CFpxrListHeader::Read(file) && ReadPart(file, data, sizeof data);
}

bool CFpxrStreamHeader::HasRiffTag() const { return std::memcmp(data + 32, "RIFF", 4) == 0; }

uint32_t CFpxrStreamHeader::RiffSize() const {
  return uint32_t(data[36]) | (uint32_t(data[37]) << 8) | (uint32_t(data[38]) << 16) |
         (uint32_t(data[39]) << 24);
}
