// Builds JPEG files segment by segment: start of image, APPn segments (Exif,
// JFIF, XMP, FlashPix), and a small image body.
#ifndef TSK_BUILDER_JPEG_BUILDER_H
#define TSK_BUILDER_JPEG_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tsk::build {

using Bytes = std::vector<uint8_t>;

// FF marker, big-endian length (payload + 2), payload.
Bytes Segment(uint8_t marker, const Bytes& payload);
// An APP1 segment: "Exif\0\0" followed by the TIFF block.
Bytes ExifSegment(const Bytes& tiff);
// An APP0 JFIF segment.
Bytes JfifSegment();
// An APP1 segment carrying XMP instead of Exif.
Bytes XmpSegment();
// An APP2 segment carrying (part of) an ICC colour profile, as phones and
// editors write it, often before the Exif APP1 segment: "ICC_PROFILE\0",
// the part's number and the number of parts, then a small profile header.
Bytes IccSegment(uint8_t part = 1, uint8_t parts = 1);
// Quantisation, frame, Huffman and scan headers followed by entropy-coded
// bytes and the end-of-image marker: what follows the APP segments of a
// camera file. Not decodable; for the segment walk only.
Bytes FakeImageBody();
// The same with a frame (SOF0) of width x height pixels.
Bytes FakeImageBody(uint16_t width, uint16_t height);

class JpegBuilder {
 public:
  JpegBuilder() { bytes_ = {0xFF, 0xD8}; }
  JpegBuilder& Add(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  JpegBuilder& Exif(const Bytes& tiff) { return Add(ExifSegment(tiff)); }
  JpegBuilder& Jfif() { return Add(JfifSegment()); }
  JpegBuilder& Body() { return Add(FakeImageBody()); }
  // Offset the next added byte will have.
  size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A complete file: SOI, Exif APP1 with tiff, the fake image body.
Bytes ExifJpeg(const Bytes& tiff);
// The same with a main frame of width x height pixels.
Bytes ExifJpeg(const Bytes& tiff, uint16_t width, uint16_t height);

// A real, decodable JPEG of width x height pixels (a colour gradient),
// encoded with TurboJPEG; quality 85, 4:2:0.
Bytes EncodeTestImage(int width, int height);

// Encodes packed RGB pixels (width * height * 3 bytes, rows top to bottom)
// with TurboJPEG, 4:2:0. The result starts with the encoder's JFIF APP0.
Bytes EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height, int quality = 85);

// A valid baseline greyscale JPEG of any size up to 65535 x 65535 whose
// blocks are all mid-grey (every coefficient 0), built without an encoder:
// one-code Huffman tables make each block two bits, so even the largest
// image takes 16 MB.
Bytes FlatGreyJpeg(int width, int height);

// An APP2 "MPF\0" segment with a Multi-Picture Index IFD (version, number
// of images, MP Entry list) of one entry per image: {size, offset from the
// segment's TIFF header}. The first entry is marked the representative
// baseline primary image, the others large-thumbnail previews, as cameras
// write them. The index is stored in either byte order.
struct MpImage {
  uint32_t size;
  uint32_t offset;
};
Bytes MpfSegment(const std::vector<MpImage>& images, bool bigEndian);
// Offset of an MPF segment's TIFF header from the segment's first byte.
constexpr size_t kMpfHeaderOffset = 8;

// A camera file with previews: primary (a whole JPEG file) with an MPF
// segment placed after its leading APPn segments, then each preview's bytes
// after the primary's end-of-image marker, indexed by the segment; then
// tail (data after the images that no index lists).
Bytes WithPreviews(const Bytes& primary, const std::vector<Bytes>& previews, bool bigEndian,
                   const Bytes& tail = {});

// An APP0 JFXX extension segment, as some editors write after the JFIF
// segment: "JFXX\0", the extension code (0x10 JPEG-coded, 0x11 one byte a
// pixel with a palette, 0x13 three bytes a pixel) and the thumbnail (for
// 0x10 a JPEG file; else width, height, [768-byte palette,] pixels).
Bytes JfxxSegment(uint8_t code, const Bytes& thumbnail);

// Removes the APP0 segments (JFIF, JFXX) that follow the SOI marker.
Bytes DropApp0(const Bytes& jpeg);

// Inserts segments right after the SOI marker of a JPEG file.
Bytes InsertAfterSoi(const Bytes& jpeg, const Bytes& segments);

}  // namespace tsk::build

#endif  // TSK_BUILDER_JPEG_BUILDER_H
