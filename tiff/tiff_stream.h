// CTiffStream reads the TIFF block of an Exif segment in place: TIFF offsets
// count from the first byte of the TIFF header and are turned into file
// positions here. Every file failure is reported here, once, as ERR_FILE_IO.
#ifndef TSK_TIFF_TIFF_STREAM_H
#define TSK_TIFF_TIFF_STREAM_H

#include <cstdint>

#include "platform/cfile.h"
#include "tessark/types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "numbers are read in little-endian host order");

// Exchanges two bytes in place.
void Swap2(void* p);
// Reverses four bytes in place.
void Swap4(void* p);

// The first 8 bytes of the TIFF block. The byte-order mark holds the two
// file bytes as a little-endian number: "II" is 0x4949, "MM" is 0x4D4D.
struct TIFF_HEADER {
  uint16_t byteOrder = 0;
  uint16_t magic = 0;
  uint32_t firstIfd = 0;
};
static_assert(sizeof(TIFF_HEADER) == 8);

class CTiffStream {
 public:
  // Sets the file and the position of the TIFF header. The little-endian
  // flag keeps its value.
  void Attach(CFile* file, int64_t base);

  // Mode 0: to base + offset. Mode 1: by offset from the current position.
  // Any other mode returns 0 without a report.
  BOOL Seek(int64_t offset, int mode);
  // 2 or 4 bytes, exchanged or reversed when littleEndian is 0. A short read
  // or a file exception reports ERR_FILE_IO and gives 0.
  BOOL ReadUInt16(BOOL littleEndian, uint16_t& out);
  BOOL ReadUInt32(BOOL littleEndian, uint32_t& out);
  BOOL ReadBytes(void* buffer, uint32_t n);
  // Reads and checks the header (magic number 42). An "MM" header makes the
  // stream big-endian.
  BOOL ReadHeader(TIFF_HEADER& header);

  // Whether offset .. offset + size (from the TIFF header) lies inside the
  // file. A value that does not is refused before anything is allocated
  // for it: it reports ERR_FILE_IO, as the short read that would follow.
  BOOL CheckRange(uint32_t offset, uint64_t size);

  // Memory the directories of one load may take: the file's length plus a
  // small constant. Directories of a well-formed file never overlap, so
  // they fit; overlapping or repeated ones run out and fail.
  BOOL ChargeDirectoryBytes(uint64_t bytes);
  void ResetDirectoryBudget();

  BOOL IsLittleEndian() const { return m_bLittleEndian; }
  int64_t Base() const { return m_base; }
  CFile* File() const { return m_file; }

  // Extra allowance of the directory budget beyond the file's length.
  static constexpr uint64_t kBudgetSlack = 64 * 1024;

 private:
  CFile* m_file = nullptr;
  int64_t m_base = 0;
  BOOL m_bLittleEndian = 1;
  uint64_t m_fileLength = 0;
  uint64_t m_budget = 0;
};

#endif  // TSK_TIFF_TIFF_STREAM_H
