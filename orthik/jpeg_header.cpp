#include "orthik/jpeg_header.h"

namespace orthik {
namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kCom = 0xFE, kTem = 0x01;

bool IsMetadata(uint8_t m) { return (m >= 0xE0 && m <= 0xEF) || m == kCom; }
bool IsStandalone(uint8_t m) { return m == kTem || (m >= 0xD0 && m <= 0xD7); }
// SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool IsFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// One step of the walk: the marker at pos (after any fill bytes) and the
// size of its segment. pos is left at the segment's last 0xFF byte.
bool NextMarker(const uint8_t* data, size_t size, size_t* pos, uint8_t* marker, size_t* segmentSize) {
  size_t p = *pos;
  if (p >= size || data[p] != 0xFF) return false;
  while (p + 1 < size && data[p + 1] == 0xFF) ++p;  // fill bytes
  if (p + 1 >= size) return false;
  const uint8_t m = data[p + 1];
  if (m == 0x00) return false;
  size_t n = 2;
  if (!IsStandalone(m) && m != kSoi && m != kEoi) {
    if (p + 4 > size) return false;
    const size_t length = (size_t(data[p + 2]) << 8) | data[p + 3];
    if (length < 2 || length > size - p - 2) return false;
    n += length;
  }
  *pos = p;
  *marker = m;
  *segmentSize = n;
  return true;
}

}  // namespace

bool ScanHeader(const uint8_t* data, size_t size, JpegHeader* header) {
  if (size < 2 || data[0] != 0xFF || data[1] != kSoi) return false;
  JpegHeader h;
  bool sawFrame = false;
  size_t pos = 2;
  for (;;) {
    uint8_t m;
    size_t n;
    if (!NextMarker(data, size, &pos, &m, &n)) return false;
    if (m == kSos) break;
    if (m == kSoi || m == kEoi) return false;
    if (IsFrame(m)) {
      if (sawFrame || n < 10) return false;  // length, precision, height, width, count
      sawFrame = true;
      h.height = (data[pos + 5] << 8) | data[pos + 6];
      h.width = (data[pos + 7] << 8) | data[pos + 8];
      h.progressive = m == 0xC2 || m == 0xCA;
    } else if (IsMetadata(m)) {
      h.metadata.push_back({pos, n});
    }
    pos += n;
  }
  if (!sawFrame) return false;
  *header = std::move(h);
  return true;
}

bool ReplaceMetadata(const uint8_t* encoded, size_t encodedSize, const uint8_t* source,
                     const JpegHeader& sourceHeader, std::vector<uint8_t>* out) {
  if (encodedSize < 2 || encoded[0] != 0xFF || encoded[1] != kSoi) return false;
  size_t pos = 2;
  for (;;) {
    uint8_t m;
    size_t n;
    if (!NextMarker(encoded, encodedSize, &pos, &m, &n)) return false;
    if (!IsMetadata(m)) break;
    pos += n;
  }
  size_t total = 2 + (encodedSize - pos);
  for (const SegmentSpan& s : sourceHeader.metadata) total += s.size;
  std::vector<uint8_t> result;
  result.reserve(total);
  result.insert(result.end(), encoded, encoded + 2);
  for (const SegmentSpan& s : sourceHeader.metadata)
    result.insert(result.end(), source + s.offset, source + s.offset + s.size);
  result.insert(result.end(), encoded + pos, encoded + encodedSize);
  *out = std::move(result);
  return true;
}

}  // namespace orthik
