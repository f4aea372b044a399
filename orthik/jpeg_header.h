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
  // The APPn and COM segments before the first scan, in file order.
  std::vector<SegmentSpan> metadata;
};

// Walks data from SOI to the first SOS. False unless data starts with SOI
// and holds well-formed segments, a frame header among them, up to an SOS.
bool ScanHeader(const uint8_t* data, size_t size, JpegHeader* header);

// Builds out from encoded (a JPEG file) with its APPn and COM segments after
// SOI replaced by the metadata segments of source, byte for byte and in
// their order. False when encoded does not have that structure.
bool ReplaceMetadata(const uint8_t* encoded, size_t encodedSize, const uint8_t* source,
                     const JpegHeader& sourceHeader, std::vector<uint8_t>* out);

}  // namespace orthik

#endif  // ORTHIK_JPEG_HEADER_H
