// Edits of the Exif block that a lossless transform makes in the copy it
// writes: the pixel size tags, the Orientation tag, and the IFD1 thumbnail
// (hidden, or replaced by a transformed copy). Every edit is made in place at
// the entry's stored type and byte order; no other byte changes. Inputs are
// untrusted: every offset is checked against the block, and an edit whose
// entry is missing or malformed is simply not made.
#ifndef ORTHIK_EXIF_EDIT_H
#define ORTHIK_EXIF_EDIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orthik {

// True when an APPn payload (after the length field) is an Exif block:
// "Exif\0\0" followed by a TIFF header.
bool IsExifPayload(const uint8_t* payload, size_t size);

// The TIFF block of an Exif APP1 segment (the bytes after "Exif\0\0"),
// edited in place. A block whose header is not a TIFF header gives an
// editor that finds nothing.
class ExifEditor {
 public:
  ExifEditor(uint8_t* tiff, size_t size);

  // The Orientation of IFD0 (1..8), or 0 when missing or out of range.
  int Orientation() const;
  // Sets Orientation to 1 where the tag is present.
  void ResetOrientation();
  // Sets the Exif IFD's PixelXDimension and PixelYDimension, where present.
  void SetPixelSize(uint32_t width, uint32_t height);

  // Where the IFD1 thumbnail lies (TIFF offsets), when IFD1 points to one
  // that lies inside the block.
  bool Thumbnail(uint32_t* offset, uint32_t* length) const;
  // Renames the IFD1 thumbnail pointer so that readers no longer find it,
  // the way the library's own hide switch does (tag 513 becomes tag 10;
  // the switch restores it). kUnreachable: IFD0 points to an IFD1 that
  // does not lie wholly inside the block, so a reader that follows the
  // offset into the rest of the file might find a pointer there.
  enum Hide { kNoThumbnail, kHidden, kUnreachable };
  Hide HideThumbnail();
  // Points IFD1's thumbnail tags at offset and length. False when one of
  // them cannot hold the value.
  bool PointThumbnail(uint32_t offset, uint32_t length);

 private:
  // Byte position of the entry with tag in the directory at dir, or 0.
  size_t FindEntry(uint32_t dir, uint16_t tag) const;
  uint32_t Ifd1() const;
  uint32_t ExifIfd() const;
  bool ReadNumber(size_t entry, uint32_t* value) const;
  bool WriteNumber(size_t entry, uint32_t value);
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  void Put16(size_t at, uint16_t v);
  void Put32(size_t at, uint32_t v);

  uint8_t* p_;
  size_t n_;
  bool little_ = true;
  uint32_t ifd0_ = 0;  // 0 when the header is not a TIFF header
};

}  // namespace orthik

#endif  // ORTHIK_EXIF_EDIT_H
