// Records read from the head of a FlashPix extension APP2 segment ("FPXR"):
// the extension header, the 16-bit entry count or stream index, and the first
// 40 bytes of stream data. Each record extends the previous one's fields and
// Size, so Next works from any of them.
#ifndef TSK_JPEG_FPXR_HEADER_H
#define TSK_JPEG_FPXR_HEADER_H

#include <cstdint>

#include "jpeg/seg_header.h"

// Marker and length, then the 5-byte extension identifier, the version byte
// and the type byte. The version is kept but not checked.
class CFpxrHeader : public CJpegSegHeader {
 public:
  enum : uint8_t { kContentsList = 1, kStreamData = 2 };

  int Size() const override { return 11; }
  // The identifier reads "FPXR" and a zero byte.
  bool IsFlashPix() const;
  // The segment is part of an ICC profile: it starts with "ICC_PROFILE",
  // of which the identifier, version and type bytes hold the first 7.
  bool IsIccProfile() const;

  uint8_t ident[5] = {0, 0, 0, 0, 0};
  uint8_t version = 0;
  uint8_t type = 0;

 protected:
  void Parse(const uint8_t* raw) override;
};

// Adds the big-endian 16-bit number after the type byte: the entry count of
// a contents list, or the contents-list index of a stream-data segment.
class CFpxrListHeader : public CFpxrHeader {
 public:
  int Size() const override { return 13; }

  uint16_t count = 0;

 protected:
  void Parse(const uint8_t* raw) override;
};

// Adds 40 bytes of a stream-data segment: the 32-bit stream offset and the
// first 36 bytes of stream data. An audio stream holds a 28-byte stream
// header and then the RIFF file, whose tag and size land at bytes 32 to 39;
// from the segment's marker the tag lies at kRiffTagOffset.
class CFpxrStreamHeader : public CFpxrListHeader {
 public:
  static constexpr int kRiffTagOffset = 45;

  int Size() const override { return 53; }

  // Bytes 32 to 35 read "RIFF".
  bool HasRiffTag() const;
  // Bytes 36 to 39: the RIFF chunk size, little-endian as in every RIFF file.
  uint32_t RiffSize() const;

  uint8_t data[40] = {};

 protected:
  void Parse(const uint8_t* raw) override;
};

#endif  // TSK_JPEG_FPXR_HEADER_H
