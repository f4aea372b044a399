/*
 * Decodes the FlashPix records from raw segment bytes. Each Parse runs its base's Parse first,
 * then adds its own fields at fixed offsets, so one call fills the whole chain.
 */
#include "jpeg/fpxr_header.h"

#include <cstring>

void CFpxrHeader::Parse(const uint8_t* raw) {
  CJpegSegHeader::Parse(raw);
  std::memcpy(ident, raw + 4, 5);
  version = raw[9];
  type = raw[10];
}

void CFpxrListHeader::Parse(const uint8_t* raw) {
  CFpxrHeader::Parse(raw);
  count = static_cast<uint16_t>((raw[11] << 8) | raw[12]);
}

void CFpxrStreamHeader::Parse(const uint8_t* raw) {
  CFpxrListHeader::Parse(raw);
  std::memcpy(data, raw + 13, sizeof data);
}

bool CFpxrStreamHeader::HasRiffTag() const { return std::memcmp(data + 32, "RIFF", 4) == 0; }

uint32_t CFpxrStreamHeader::RiffSize() const {
  // Bytes 24 08 00 00 (hex) give 0x0824, 2084. The unsigned casts keep data[39] << 24 from
  // overflowing int.
  return uint32_t(data[36]) | (uint32_t(data[37]) << 8) | (uint32_t(data[38]) << 16) |
         (uint32_t(data[39]) << 24);
}

bool CFpxrHeader::IsFlashPix() const { return std::memcmp(ident, "FPXR", 5) == 0; }

bool CFpxrHeader::IsIccProfile() const {
  return std::memcmp(ident, "ICC_P", 5) == 0 && version == 'R' && type == 'O';
}
