// The marker segments of a JPEG file up to its first scan.
#ifndef ORTHIK_JPEG_HEADER_H
#define ORTHIK_JPEG_HEADER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orthik {

struct SegmentSpan {
  size_t offset;  // of the segment's 0xFF marker byte
  size_t size;    // marker, length field and payload
};

struct JpegHeader {
  int width = 0;  // as the frame header gives them
  int height = 0;
  bool progressive = false;
  // Sampling factors of the frame's components, in frame order.
  struct Component {
    int h = 1;
    int v = 1;
  };
  std::vector<Component> components;
  // The APPn and COM segments before the first scan, in file order.
  std::vector<SegmentSpan> metadata;
  // Offset of the first SOS marker.
  size_t firstScan = 0;
};

// Walks data from SOI to the first SOS. False unless data starts with SOI
// and holds well-formed segments, a frame header among them, up to an SOS;
// *cutShort (when not null) then tells whether data ended before the SOS
// with nothing wrong before its end (a file cut short).
bool ScanHeader(const uint8_t* data, size_t size, JpegHeader* header, bool* cutShort = nullptr);

// The offset just past the EOI marker that ends the image whose first scan
// starts at firstScan (the entropy-coded data of every scan, and the tables
// and markers between scans, skipped); 0 when data ends first or holds a
// marker that cannot be there.
size_t ImageEnd(const uint8_t* data, size_t size, size_t firstScan);

// The offset in encoded (a JPEG file) of the first marker after SOI that is
// not an APPn or COM segment; 0 when encoded does not have that structure.
size_t MetadataEnd(const uint8_t* encoded, size_t size);

// The bytes that the image's DCT coefficients take in memory, as the
// decoder holds them: whole MCUs of 64 two-byte values per block.
uint64_t CoefficientBytes(const JpegHeader& header);

}  // namespace orthik

#endif  // ORTHIK_JPEG_HEADER_H
