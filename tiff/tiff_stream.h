// CTiffStream reads the TIFF block of an Exif segment in place, from the
// image's byte source: TIFF offsets count from the first byte of the TIFF
// header and are turned into source positions here. The stream reports
// nothing: a read that fails, or data that are not in the file, come back
// as a status with ERR_FILE_IO for the caller to pass up.
#ifndef TSK_TIFF_TIFF_STREAM_H
#define TSK_TIFF_TIFF_STREAM_H

#include <cstdint>
#include <cstring>

#include "base/byte_source.h"
#include "base/status.h"
#include "tessark/types.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "numbers are read in little-endian host order");

// Exchanges two bytes in place.
inline void Swap2(void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
// Reverses four bytes in place.
inline void Swap4(void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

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
  // Sets the source and the position of the TIFF header, and takes the
  // source's length (a source whose length cannot be told has none: every
  // range check fails). The little-endian flag keeps its value.
  void Attach(tsk::ByteSource* source, int64_t base);

  // Moves the stream's position. Mode 0: to base + offset. Mode 1: by
  // offset from the current position. Any other mode fails quietly (no
  // report); a position before the start of the source is ERR_FILE_IO.
  // Nothing is read until a read asks for the bytes.
  tsk::Status Seek(int64_t offset, int mode);
  // 2 or 4 bytes at the position, which moves past them, exchanged or
  // reversed when littleEndian is 0. A short or failing read (or no source)
  // is ERR_FILE_IO.
  tsk::Status ReadUInt16(BOOL littleEndian, uint16_t& out) {
    uint16_t v;
    if (tsk::Status s = ReadBytes(&v, 2); !s) return s;
    out = littleEndian ? v : __builtin_bswap16(v);
    return tsk::Status::Ok();
  }
  tsk::Status ReadUInt32(BOOL littleEndian, uint32_t& out) {
    uint32_t v;
    if (tsk::Status s = ReadBytes(&v, 4); !s) return s;
    out = littleEndian ? v : __builtin_bswap32(v);
    return tsk::Status::Ok();
  }
  // Bytes the source holds in memory (ByteSource::Span) are copied from
  // there, without a call; others are read through the source.
  tsk::Status ReadBytes(void* buffer, uint32_t n) {
    const uint64_t off = m_pos - m_spanStart;  // wraps around below the span
    if (m_span && off <= m_spanLen && m_spanLen - off >= n && m_source->Epoch() == m_spanEpoch) {
      std::memcpy(buffer, m_span + off, n);
      m_pos += n;
      return tsk::Status::Ok();
    }
    return ReadBytesFromSource(buffer, n);
  }
  // The n bytes at TIFF offset when the source holds them all in memory
  // (the span last handed out, or a new one there) and lie inside the
  // file's length, so that a value is read in place; null otherwise, and the
  // caller reads them. They stay valid until the source's epoch changes (a
  // write or a close); the position does not move.
  const uint8_t* Held(uint32_t offset, uint64_t n) {
    const uint64_t pos = static_cast<uint64_t>(m_base) + offset;
    const uint64_t off = pos - m_spanStart;  // wraps around below the span
    if (m_span && m_base >= 0 && off <= m_spanLen && m_spanLen - off >= n && pos + n <= m_fileLength &&
        m_source->Epoch() == m_spanEpoch)
      return m_span + off;
    return HeldBySource(pos, n);
  }
  // Reads and checks the header (magic number 42, or with rawMagics one of
  // the raw makers' own, tsk::IsTiffMagic). An "MM" header makes the
  // stream big-endian. Another magic number fails quietly: the block is
  // not TIFF, nothing went wrong.
  tsk::Status ReadHeader(TIFF_HEADER& header, bool rawMagics = false);

  // Whether offset .. offset + size (from the TIFF header) lies inside the
  // file. A value that does not is refused before anything is allocated
  // for it: ERR_FILE_IO, as the short read that would follow.
  tsk::Status CheckRange(uint32_t offset, uint64_t size);

  // Memory the directories of one load may take: the file's length plus a
  // small constant. Directories of a well-formed file never overlap, so
  // they fit; overlapping or repeated ones run out and fail.
  tsk::Status ChargeDirectoryBytes(uint64_t bytes);
  void ResetDirectoryBudget();

  // While on, data that are not there (a range outside the file, the
  // directory budget spent) fail quietly and are noted for DamageSeen;
  // failed and short reads are ERR_FILE_IO as always (the range checked,
  // the bytes should have been there). Turning it on or off forgets what
  // was noted. Directories that may be damaged without spoiling the rest
  // of the load are read this way.
  void TolerateDamage(bool on) {
    m_tolerant = on;
    m_damageSeen = false;
  }
  bool DamageSeen() const { return m_damageSeen; }

  BOOL IsLittleEndian() const { return m_bLittleEndian; }
  int64_t Base() const { return m_base; }
  // The source position of the next read.
  uint64_t Position() const { return m_pos; }
  tsk::ByteSource* Source() const { return m_source; }

  // Extra allowance of the directory budget beyond the file's length.
  static constexpr uint64_t kBudgetSlack = 64 * 1024;

 private:
  tsk::ByteSource* m_source = nullptr;
  int64_t m_base = 0;
  uint64_t m_pos = 0;
  BOOL m_bLittleEndian = 1;
  uint64_t m_fileLength = 0;
  uint64_t m_budget = 0;
  bool m_tolerant = false;
  bool m_damageSeen = false;
  // The last span the source handed out, valid while its epoch stands.
  const uint8_t* m_span = nullptr;
  uint64_t m_spanStart = 0;
  uint64_t m_spanLen = 0;
  uint64_t m_spanEpoch = 0;

  // ERR_FILE_IO. Both failures are out of line, so
  // that the checks and reads return success in two instructions.
  [[gnu::cold, gnu::noinline]] tsk::Status Failed();
  // Missing data: ERR_FILE_IO, or a quiet failure only noted while
  // tolerated.
  [[gnu::cold, gnu::noinline]] tsk::Status Damaged();
  // ReadBytes outside the span: takes a new span when the source has one
  // there, else reads.
  tsk::Status ReadBytesFromSource(void* buffer, uint32_t n);
  // Held outside the span: takes a new span when the source has one there.
  const uint8_t* HeldBySource(uint64_t pos, uint64_t n);
};

#endif  // TSK_TIFF_TIFF_STREAM_H
