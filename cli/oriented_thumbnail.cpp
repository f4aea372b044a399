#include "oriented_thumbnail.h"

namespace tessark_cli {

std::string WithOrientation(std::string jpeg, int orientation) {
  if (orientation < 2 || orientation > 8 || jpeg.size() < 2 || jpeg[0] != '\xFF' || jpeg[1] != '\xD8') return jpeg;
  // APP1, length 34: "Exif\0\0", a big-endian TIFF header, one IFD of one
  // entry (274, SHORT, 1 value) and no next IFD.
  static const char kSegment[] =
      "\xFF\xE1\x00\x22"
      "Exif\0\0"
      "MM\x00\x2A\x00\x00\x00\x08"
      "\x00\x01"
      "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x01\x00\x00"
      "\x00\x00\x00\x00";
  std::string segment(kSegment, sizeof kSegment - 1);
  segment[4 + 6 + 8 + 2 + 9] = char(orientation);
  jpeg.insert(2, segment);
  return jpeg;
}

}  // namespace tessark_cli
