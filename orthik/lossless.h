// Lossless transforms of JPEG data in memory over TurboJPEG, with the edits
// of the Exif block that keep it true to the result.
#ifndef ORTHIK_LOSSLESS_H
#define ORTHIK_LOSSLESS_H

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "platform/page_buffer.h"

namespace orthik {

// kNone moves nothing: what a shown-picture transform asks for when the
// operation undoes the Orientation (the pixels stay, the tag becomes 1).
enum class Operation { kHFlip, kVFlip, kRotate90, kRotate180, kRotate270, kTranspose, kTransverse, kNone };

// Which marker segments of the source the result carries.
enum class Copy {
  kAll,   // every APPn and COM segment, in order
  kExif,  // the Exif APP1 segments only
  kNone,  // none: only what the encoder writes itself (JFIF or Adobe)
};

enum class Status {
  kOk,
  kNotJpeg,        // not a JPEG file this service can read without damage
  kTruncated,      // a JPEG file that ends before its image does
  kTooLarge,       // the coefficients would need more memory than allowed
  kNoMemory,       // an allocation failed
  kNotExact,       // perfect asked for, and partial MCUs would be dropped
  kTooSmall,       // less than one MCU where partial MCUs must be dropped
  kReadFailed,     // the source could not be opened or read
  kWriteFailed,    // the destination could not be written
  kThumbnailNotHidden,  // a thumbnail to hide lies outside the Exif segment
  kBadArgument,
  kNoCodec,        // TurboJPEG could not be loaded
};

// The memory that a transform's coefficients may take unless told
// otherwise: 1 GiB, or TESSARK_TRANSFORM_LIMIT_MB mebibytes when that is
// set to a positive whole number.
uint64_t DefaultMemoryLimit();

struct ImageFacts {
  int width = 0;
  int height = 0;
  int components = 0;
  int subsampling = 0;  // TJSAMP_*
  int mcuWidth = 0;
  int mcuHeight = 0;
  bool progressive = false;
};

struct Request {
  Operation op = Operation::kHFlip;
  Copy copy = Copy::kAll;
  bool perfect = false;            // refuse rather than trim partial MCUs
  bool hideThumbnail = false;      // hide the result's IFD1 thumbnail
  bool resetOrientation = false;   // Orientation set to 1
  // The IFD1 thumbnail given op too (hidden when it cannot be): losslessly
  // where it is whole MCUs in the directions op trims, else decoded,
  // turned and encoded again at its full turned size.
  bool turnThumbnail = false;
  uint64_t memoryLimit = 0;        // bytes; 0 = DefaultMemoryLimit()
  // Carry the bytes after the image's end (with copy kAll): off for the
  // images inside a file (thumbnails, previews), which end at their EOI.
  bool withTrailer = true;
};

struct Outcome {
  Status status = Status::kOk;
  ImageFacts facts;       // of the source, once its header was read
  int width = 0;          // of the result
  int height = 0;
  uint64_t needed = 0;    // coefficient memory of the source (bytes)
  uint64_t limit = 0;     // the limit applied (bytes)
  bool thumbnailHidden = false;
  bool thumbnailUnreachable = false;
  bool thumbnailTransformed = false;
  // Images after the first one's end that an MPF index lists: given the
  // same operation, or carried as they were when they could not be.
  int previewsTransformed = 0;
  int previewsKept = 0;
  size_t trailerBytes = 0;  // bytes after the source image's end
};

// A transform's result as the byte ranges that make it up, in order: parts
// of the source, of the encoder's output and of segments edited for the
// result. It is written out as it stands, so the result is never copied
// into one buffer; ranges that lie in the source point into the caller's
// buffer, which must outlive the Output. Moves only.
class Output {
 public:
  struct Piece {
    const uint8_t* data;
    size_t size;
  };
  Output();
  ~Output();
  Output(Output&&) noexcept;
  Output& operator=(Output&&) noexcept;

  const std::vector<Piece>& pieces() const { return pieces_; }
  size_t size() const { return size_; }
  // The whole result in one buffer.
  std::vector<uint8_t> Flatten() const;

  // Adds n bytes at data; a range that continues the last one joins it.
  void Append(const uint8_t* data, size_t n);
  // Adds bytes that the Output keeps; returns where they are kept (for
  // edits after the fact).
  uint8_t* AppendOwned(std::vector<uint8_t> bytes);
  // Adds all of other, which it takes over.
  void Append(Output&& other);
  // Takes over a buffer of TurboJPEG's (freed with tjFree).
  void Own(unsigned char* tjBuffer);
  // Takes over a buffer of its own.
  void Own(tsk::PageBuffer buffer);

 private:
  struct TjFree {
    void operator()(unsigned char* p) const;
  };
  std::vector<Piece> pieces_;
  size_t size_ = 0;
  std::list<std::vector<uint8_t>> owned_;
  std::vector<std::unique_ptr<unsigned char, TjFree>> encoder_;
  std::vector<tsk::PageBuffer> buffers_;
};

// Reads all of jpeg as a transform would: its header, every scan and every
// coefficient without an error or a warning, each coefficient one that can
// be written again. kOk fills outcome->facts.
Status Inspect(const uint8_t* jpeg, size_t size, uint64_t memoryLimit, Outcome* outcome);

// Applies the request to jpeg into out, in one decoding: DCT coefficients
// are moved, never decoded to pixels; partial MCUs that would move to the
// top or left edge are trimmed (or the request refused when perfect); the
// chosen marker segments are carried over byte for byte, except that the
// Exif block's PixelXDimension and PixelYDimension are set to the result's
// size (and, as asked, its Orientation and thumbnail edited); a
// progressive source gives a progressive result. With copy kAll the bytes
// after the image's end follow the result's end as they were, except that
// the JPEG images an MPF index lists there are given the same operation
// (each kept as it was when it cannot be) and the index is rewritten to
// their new sizes and offsets and the first image's new size; with kExif
// and kNone nothing after the end is written. The memory limit is
// checked from the frame header before the coefficients are allocated.
Status Transform(const uint8_t* jpeg, size_t size, const Request& request, Output* out, Outcome* outcome);

// The header checks of Transform without decoding any scan: the markers
// up to the first scan, the frame and the memory check. kOk fills
// outcome->facts; damaged scan data go unnoticed.
Status Peek(const uint8_t* jpeg, size_t size, uint64_t memoryLimit, Outcome* outcome);

// The Orientation (1..8) in the first Exif block of jpeg; 0 when none.
int OrientationOf(const uint8_t* jpeg, size_t size);

// The size of op's result for an image of facts (trimming included).
void ResultSize(const ImageFacts& facts, Operation op, int* width, int* height);

}  // namespace orthik

#endif  // ORTHIK_LOSSLESS_H
