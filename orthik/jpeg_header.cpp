#include "orthik/jpeg_header.h"

#include <cstring>

namespace orthik {
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kCom = 0xFE, kTem = 0x01;

bool IsMetadata(uint8_t m) { return (m >= 0xE0 && m <= 0xEF) || m == kCom; }
bool IsStandalone(uint8_t m) { return m == kTem || (m >= 0xD0 && m <= 0xD7); }
// SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool IsFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// One step of the walk: the marker at pos (after any fill bytes) and the
// size of its segment. pos is left at the segment's last 0xFF byte. On
// failure *ranOut (when not null) tells whether data ended first, inside
// what was well-formed so far.
bool NextMarker(const uint8_t* data, size_t size, size_t* pos, uint8_t* marker, size_t* segmentSize,
                bool* ranOut = nullptr) {
  bool scratch;
  bool& out = ranOut ? *ranOut : scratch;
  out = false;
  size_t p = *pos;
  if (p >= size) return !(out = true);
  if (data[p] != 0xFF) return false;
  while (p + 1 < size && data[p + 1] == 0xFF) ++p;  // fill bytes
  if (p + 1 >= size) return !(out = true);
  const uint8_t m = data[p + 1];
  if (m == 0x00) return false;
  size_t n = 2;
  if (!IsStandalone(m) && m != kSoi && m != kEoi) {
    if (p + 4 > size) return !(out = true);
    const size_t length = (size_t(data[p + 2]) << 8) | data[p + 3];
    if (length < 2) return false;
    if (length > size - p - 2) return !(out = true);
    n += length;
  }
  *pos = p;
  *marker = m;
  *segmentSize = n;
  return true;
}

}  // namespace

bool ScanHeader(const uint8_t* data, size_t size, JpegHeader* header, bool* cutShort) {
  if (cutShort) *cutShort = false;
  if (size < 2 || data[0] != 0xFF || data[1] != kSoi) return false;
  JpegHeader h;
  bool sawFrame = false;
  size_t pos = 2;
  for (;;) {
    uint8_t m;
    size_t n;
    if (!NextMarker(data, size, &pos, &m, &n, cutShort)) return false;
    if (m == kSos) {
      h.firstScan = pos;
      break;
    }
    if (m == kSoi || m == kEoi) return false;
    if (IsFrame(m)) {
      if (sawFrame || n < 10) return false;  // length, precision, height, width, count
      sawFrame = true;
      h.height = (data[pos + 5] << 8) | data[pos + 6];
      h.width = (data[pos + 7] << 8) | data[pos + 8];
      h.progressive = m == 0xC2 || m == 0xCA;
      const size_t count = data[pos + 9];
      if (count == 0 || n < 10 + 3 * count) return false;
      for (size_t c = 0; c < count; ++c) {
        const uint8_t f = data[pos + 11 + 3 * c];
        if ((f >> 4) == 0 || (f & 15) == 0) return false;
        h.components.push_back({f >> 4, f & 15});
      }
    } else if (IsMetadata(m)) {
      h.metadata.push_back({pos, n});
    }
    pos += n;
  }
  if (!sawFrame) return false;
  *header = std::move(h);
  return true;
}

size_t ImageEnd(const uint8_t* data, size_t size, size_t firstScan) {
  size_t pos = firstScan;
  for (;;) {
    // pos is at a marker: a segment (the scan header, or tables between
    // progressive scans) or the end of the image.
    uint8_t m;
    size_t n;
    if (!NextMarker(data, size, &pos, &m, &n)) return 0;
    if (m == kEoi) return pos + 2;
    if (m == kSoi || IsStandalone(m)) return 0;
    pos += n;
    if (m != kSos) continue;
    // Entropy-coded data: a 0xFF byte is followed by a stuffed zero, a
    // restart marker, or the marker that ends the scan.
    for (;;) {
      const void* ff = pos < size ? std::memchr(data + pos, 0xFF, size - pos) : nullptr;
      if (!ff) return 0;
      pos = static_cast<const uint8_t*>(ff) - data;
      size_t next = pos + 1;
      while (next < size && data[next] == 0xFF) ++next;
      if (next >= size) return 0;
      const uint8_t b = data[next];
      if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
        pos = next + 1;
        continue;
      }
      pos = next - 1;  // the marker's last 0xFF
      break;
    }
  }
}

size_t MetadataEnd(const uint8_t* encoded, size_t size) {
  if (size < 2 || encoded[0] != 0xFF || encoded[1] != kSoi) return 0;
  size_t pos = 2;
  for (;;) {
    uint8_t m;
    size_t n;
    if (!NextMarker(encoded, size, &pos, &m, &n)) return 0;
    if (!IsMetadata(m)) return pos;
    pos += n;
  }
}

uint64_t CoefficientBytes(const JpegHeader& header) {
  int hMax = 1, vMax = 1;
  for (const JpegHeader::Component& c : header.components) {
    hMax = c.h > hMax ? c.h : hMax;
    vMax = c.v > vMax ? c.v : vMax;
  }
  const uint64_t mcuCols = (uint64_t(header.width) + 8 * hMax - 1) / (8 * hMax);
  const uint64_t mcuRows = (uint64_t(header.height) + 8 * vMax - 1) / (8 * vMax);
  uint64_t blocks = 0;
  for (const JpegHeader::Component& c : header.components) blocks += mcuCols * c.h * mcuRows * c.v;
  return blocks * 64 * sizeof(int16_t);
}

}  // namespace orthik
