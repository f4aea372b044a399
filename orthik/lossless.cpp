#include "orthik/lossless.h"

#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "orthik/exif_edit.h"
#include "orthik/jpeg_header.h"
#include "platform/dirs.h"

namespace orthik {
namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kBuiltInLimit = uint64_t(1) << 30;
constexpr uint8_t kApp1 = 0xE1, kApp14 = 0xEE;
// Exif payload: "Exif\0\0" before the TIFF block.
constexpr size_t kExifHeader = 6;
// A segment's length field counts itself and at most 65533 payload bytes.
constexpr size_t kMaxPayload = 65533;

struct TjHandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

// Output buffers that TurboJPEG allocated.
struct TjBuffers {
  unsigned char* data[1] = {nullptr};
  unsigned long size[1] = {0};
  ~TjBuffers() { tjFree(data[0]); }
};

// Decoding warnings are corrupt data (a truncated or damaged scan that the
// decoder would fill in, markers out of place): writing such an image out
// would fix the damage into the result and, when it replaces the source,
// destroy what was left. They fail the operation like errors do. Scan
// counts are limited against progressive files made to take forever.
constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// Coefficients that the Huffman encoder can write: AC values need at most
// 10 magnitude bits, and DC differences (between any two blocks, since the
// transform puts blocks next to new neighbours) at most 11. A damaged file
// can decode to larger values, which an encoder would reject or, worse,
// write as garbage. Flips only change signs, so the check gives the same
// answer before and after any operation.
constexpr int kMaxAc = 1023;
constexpr int kMinDc = -1024, kMaxDc = 1023;

// Whether all n values lie within the AC range: one pass of minimum and
// maximum that the compiler turns into vector code (the check runs over
// every coefficient of the image).
__attribute__((optimize("tree-vectorize"))) bool WithinAcRange(const short* c, size_t n) {
  short lo = 0, hi = 0;
  for (size_t i = 0; i < n; ++i) {
    lo = c[i] < lo ? c[i] : lo;
    hi = c[i] > hi ? c[i] : hi;
  }
  return lo >= -kMaxAc && hi <= kMaxAc;
}

int CheckCoefficients(short* coeffs, tjregion arrayRegion, tjregion planeRegion, int, int, tjtransform*) {
  // The buffer rows below the component's last block row are padding that
  // the encoder never writes.
  if (arrayRegion.y >= planeRegion.h) return 0;
  const int blocks = (arrayRegion.w / 8) * (arrayRegion.h / 8);
  if (WithinAcRange(coeffs, size_t(blocks) * 64)) return 0;
  // Only a DC of -1024 may lie outside the AC range.
  for (int b = 0; b < blocks; ++b) {
    const short* c = coeffs + b * 64;
    if (c[0] < kMinDc || c[0] > kMaxDc) return -1;
    for (int k = 1; k < 64; ++k)
      if (c[k] < -kMaxAc || c[k] > kMaxAc) return -1;
  }
  return 0;
}

int TjOperation(Operation op) {
  switch (op) {
    case Operation::kHFlip: return TJXOP_HFLIP;
    case Operation::kVFlip: return TJXOP_VFLIP;
    case Operation::kRotate90: return TJXOP_ROT90;
    case Operation::kRotate180: return TJXOP_ROT180;
    case Operation::kRotate270: return TJXOP_ROT270;
    case Operation::kTranspose: return TJXOP_TRANSPOSE;
    case Operation::kTransverse: return TJXOP_TRANSVERSE;
  }
  return TJXOP_NONE;
}

// Which edges an operation moves to the top or left, where a partial MCU
// would end up inside the image.
bool TrimsWidth(Operation op) {
  return op == Operation::kHFlip || op == Operation::kRotate180 || op == Operation::kRotate270 ||
         op == Operation::kTransverse;
}
bool TrimsHeight(Operation op) {
  return op == Operation::kVFlip || op == Operation::kRotate90 || op == Operation::kRotate180 ||
         op == Operation::kTransverse;
}

// Everything but a horizontal flip writes the moved coefficients into a
// second array of the same size.
uint64_t NeededBytes(const JpegHeader& header, const Operation* op) {
  const uint64_t one = CoefficientBytes(header);
  return op && *op != Operation::kHFlip ? 2 * one : one;
}

// A TurboJPEG failure: lack of memory is told apart from a bad file.
Status TjFailure(tjhandle tj) {
  const char* text = tjGetErrorStr2(tj);
  if (text && (std::strstr(text, "nsufficient memory") || std::strstr(text, "emory allocation")))
    return Status::kNoMemory;
  return Status::kNotJpeg;
}

Status ReadFacts(tjhandle tj, const uint8_t* jpeg, size_t size, const JpegHeader& header, ImageFacts* facts) {
  int width = 0, height = 0, subsampling = -1, colorspace = -1;
  if (tjDecompressHeader3(tj, jpeg, size, &width, &height, &subsampling, &colorspace) != 0) return TjFailure(tj);
  if (width <= 0 || height <= 0 || subsampling < 0 || subsampling >= TJ_NUMSAMP) return Status::kNotJpeg;
  ImageFacts f;
  f.width = width;
  f.height = height;
  f.subsampling = subsampling;
  f.components = colorspace == TJCS_GRAY ? 1 : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4 : 3;
  f.mcuWidth = tjMCUWidth[subsampling];
  f.mcuHeight = tjMCUHeight[subsampling];
  f.progressive = header.progressive;
  *facts = f;
  return Status::kOk;
}

// The header walk, the facts and the memory check shared by Inspect and
// Transform: nothing large is allocated before the limit is checked.
Status Prepare(tjhandle tj, const uint8_t* jpeg, size_t size, const Operation* op, uint64_t limit,
               JpegHeader* header, Outcome* oc) {
  if (!jpeg || size < 4) return Status::kNotJpeg;
  if (!ScanHeader(jpeg, size, header)) return Status::kNotJpeg;
  oc->limit = limit ? limit : DefaultMemoryLimit();
  oc->needed = NeededBytes(*header, op);
  if (oc->needed > oc->limit) return Status::kTooLarge;
  return ReadFacts(tj, jpeg, size, *header, &oc->facts);
}

bool IsExifSegment(const uint8_t* seg, size_t size) {
  return size > 4 && seg[1] == kApp1 && IsExifPayload(seg + 4, size - 4);
}

// An Exif segment rebuilt around a new TIFF block.
std::vector<uint8_t> ExifSegmentOf(const std::vector<uint8_t>& tiff) {
  const size_t payload = kExifHeader + tiff.size();
  std::vector<uint8_t> seg;
  seg.reserve(4 + payload);
  const uint8_t head[] = {0xFF, kApp1, uint8_t((payload + 2) >> 8), uint8_t(payload + 2), 'E', 'x', 'i', 'f', 0, 0};
  seg.insert(seg.end(), head, head + sizeof head);
  seg.insert(seg.end(), tiff.begin(), tiff.end());
  return seg;
}

// The thumbnail given the same operation as the picture, placed back into
// the TIFF block: over the old one when that ends the block, else after
// the block's end. False when it cannot be transformed or no longer fits
// one segment.
bool TransformThumbnail(const std::vector<uint8_t>& tiff, Operation op, std::vector<uint8_t>* edited) {
  ExifEditor probe(const_cast<uint8_t*>(tiff.data()), tiff.size());
  uint32_t offset, length;
  if (!probe.Thumbnail(&offset, &length)) return false;
  Request inner;
  inner.op = op;
  std::vector<uint8_t> thumb;
  Outcome ignored;
  if (Transform(tiff.data() + offset, length, inner, &thumb, &ignored) != Status::kOk) return false;
  const size_t keep = size_t(offset) + length == tiff.size() ? offset : tiff.size();
  if (kExifHeader + keep + thumb.size() > kMaxPayload) return false;
  std::vector<uint8_t> t(tiff.begin(), tiff.begin() + keep);
  t.insert(t.end(), thumb.begin(), thumb.end());
  ExifEditor editor(t.data(), t.size());
  if (!editor.PointThumbnail(uint32_t(keep), uint32_t(thumb.size()))) return false;
  *edited = std::move(t);
  return true;
}

// The first Exif segment of the result, with the edits the request asks
// for and the size tags set to the result's size.
std::vector<uint8_t> EditedExif(const uint8_t* seg, size_t size, const Request& rq, Outcome* oc) {
  std::vector<uint8_t> tiff(seg + 4 + kExifHeader, seg + size);
  if (rq.applyOrientation) {
    std::vector<uint8_t> withThumb;
    if (TransformThumbnail(tiff, rq.op, &withThumb)) {
      tiff = std::move(withThumb);
      oc->thumbnailTransformed = true;
    }
  }
  ExifEditor editor(tiff.data(), tiff.size());
  editor.SetPixelSize(uint32_t(oc->width), uint32_t(oc->height));
  if (rq.applyOrientation) editor.ResetOrientation();
  // A thumbnail that was not turned with the picture no longer shows it.
  if ((rq.hideThumbnail || rq.applyOrientation) && !oc->thumbnailTransformed) {
    const ExifEditor::Hide hide = editor.HideThumbnail();
    oc->thumbnailHidden = hide == ExifEditor::kHidden;
    oc->thumbnailUnreachable = hide == ExifEditor::kUnreachable;
  }
  return ExifSegmentOf(tiff);
}

// Puts the result together: SOI, the encoder's own segments where the
// source's are not copied, the chosen segments of the source, and the
// encoded frame, tables and scans.
Status Assemble(const uint8_t* encoded, size_t encodedSize, const uint8_t* source, const JpegHeader& header,
                const Request& rq, Outcome* oc, std::vector<uint8_t>* out) {
  const size_t metaEnd = MetadataEnd(encoded, encodedSize);
  if (metaEnd == 0) return Status::kNotJpeg;
  std::vector<uint8_t> exif;
  size_t total = encodedSize;
  const SegmentSpan* firstExif = nullptr;
  for (const SegmentSpan& s : header.metadata) {
    const uint8_t* seg = source + s.offset;
    const bool isExif = IsExifSegment(seg, s.size);
    if (rq.copy == Copy::kNone || (rq.copy == Copy::kExif && !isExif)) continue;
    if (isExif && !firstExif) {
      firstExif = &s;
      exif = EditedExif(seg, s.size, rq, oc);
      total += exif.size();
    } else {
      total += s.size;
    }
  }
  if (oc->thumbnailUnreachable) return Status::kThumbnailNotHidden;
  std::vector<uint8_t> result;
  result.reserve(total);
  result.insert(result.end(), encoded, encoded + 2);
  if (rq.copy != Copy::kAll) {
    // The encoder's JFIF segment goes where Exif must come first; its
    // Adobe segment says how the colours are stored and always stays.
    for (size_t pos = 2; pos < metaEnd;) {
      const size_t n = 2 + ((size_t(encoded[pos + 2]) << 8) | encoded[pos + 3]);
      if (rq.copy == Copy::kNone || encoded[pos + 1] == kApp14)
        result.insert(result.end(), encoded + pos, encoded + pos + n);
      pos += n;
    }
  }
  for (const SegmentSpan& s : header.metadata) {
    if (&s == firstExif) {
      result.insert(result.end(), exif.begin(), exif.end());
      continue;
    }
    const uint8_t* seg = source + s.offset;
    if (rq.copy == Copy::kNone || (rq.copy == Copy::kExif && !IsExifSegment(seg, s.size))) continue;
    result.insert(result.end(), seg, seg + s.size);
  }
  result.insert(result.end(), encoded + metaEnd, encoded + encodedSize);
  *out = std::move(result);
  return Status::kOk;
}

}  // namespace

uint64_t DefaultMemoryLimit() {
  const std::string text = tsk::GetEnvVar("TESSARK_TRANSFORM_LIMIT_MB");
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
    return kBuiltInLimit;
  const uint64_t mb = std::strtoull(text.c_str(), nullptr, 10);
  return mb > 0 ? mb * kMiB : kBuiltInLimit;
}

void ResultSize(const ImageFacts& f, Operation op, int* width, int* height) {
  const int w = TrimsWidth(op) ? f.width - f.width % f.mcuWidth : f.width;
  const int h = TrimsHeight(op) ? f.height - f.height % f.mcuHeight : f.height;
  const bool swaps = op == Operation::kRotate90 || op == Operation::kRotate270 || op == Operation::kTranspose ||
                     op == Operation::kTransverse;
  *width = swaps ? h : w;
  *height = swaps ? w : h;
}

Status Inspect(const uint8_t* jpeg, size_t size, uint64_t memoryLimit, Outcome* oc) {
  TjHandle tj(tjInitTransform());
  if (!tj) return oc->status = Status::kNoMemory;
  JpegHeader header;
  Status st = Prepare(tj.get(), jpeg, size, nullptr, memoryLimit, &header, oc);
  if (st != Status::kOk) return oc->status = st;
  tjtransform xf;
  std::memset(&xf, 0, sizeof xf);
  xf.op = TJXOP_NONE;
  xf.options = TJXOPT_NOOUTPUT | TJXOPT_COPYNONE;
  xf.customFilter = CheckCoefficients;
  TjBuffers buffers;
  if (tjTransform(tj.get(), jpeg, size, 1, buffers.data, buffers.size, &xf, kFlags) != 0)
    return oc->status = TjFailure(tj.get());
  return oc->status = Status::kOk;
}

Status Transform(const uint8_t* jpeg, size_t size, const Request& rq, std::vector<uint8_t>* out, Outcome* oc) {
  TjHandle tj(tjInitTransform());
  if (!tj) return oc->status = Status::kNoMemory;
  JpegHeader header;
  Status st = Prepare(tj.get(), jpeg, size, &rq.op, rq.memoryLimit, &header, oc);
  if (st != Status::kOk) return oc->status = st;
  const ImageFacts& f = oc->facts;
  // Trimming can only drop partial MCUs next to whole ones: in an image
  // narrower or lower than one MCU the partial MCU would stay where it is,
  // untransformed.
  if ((TrimsWidth(rq.op) && f.width < f.mcuWidth) || (TrimsHeight(rq.op) && f.height < f.mcuHeight))
    return oc->status = Status::kTooSmall;
  ResultSize(f, rq.op, &oc->width, &oc->height);
  if (rq.perfect && ((TrimsWidth(rq.op) && f.width % f.mcuWidth) || (TrimsHeight(rq.op) && f.height % f.mcuHeight)))
    return oc->status = Status::kNotExact;

  tjtransform xf;
  std::memset(&xf, 0, sizeof xf);
  xf.op = TjOperation(rq.op);
  // The source's segments are put back from its own bytes, so TurboJPEG
  // copies none (saving them costs time in the number of segments squared).
  // The coefficient check runs on the moved coefficients, in the same pass.
  xf.options = TJXOPT_TRIM | TJXOPT_COPYNONE | (f.progressive ? TJXOPT_PROGRESSIVE : 0);
  xf.customFilter = CheckCoefficients;
  TjBuffers buffers;
  if (tjTransform(tj.get(), jpeg, size, 1, buffers.data, buffers.size, &xf, kFlags) != 0)
    return oc->status = TjFailure(tj.get());
  if (!buffers.data[0] || buffers.size[0] == 0) return oc->status = Status::kNotJpeg;
  // The result must have exactly the trimmed size: anything else would be
  // an edge strip left untransformed. The size comes from the frame
  // header, as a rotated 4:1:1 image has sampling factors that TurboJPEG
  // gives no TJSAMP value.
  JpegHeader result;
  if (!ScanHeader(buffers.data[0], buffers.size[0], &result)) return oc->status = Status::kNotJpeg;
  if (result.width != oc->width || result.height != oc->height) return oc->status = Status::kNotJpeg;
  return oc->status = Assemble(buffers.data[0], buffers.size[0], jpeg, header, rq, oc, out);
}

int OrientationOf(const uint8_t* jpeg, size_t size) {
  JpegHeader header;
  if (!ScanHeader(jpeg, size, &header)) return 0;
  for (const SegmentSpan& s : header.metadata) {
    if (!IsExifSegment(jpeg + s.offset, s.size)) continue;
    const size_t skip = 4 + kExifHeader;
    return ExifEditor(const_cast<uint8_t*>(jpeg) + s.offset + skip, s.size - skip).Orientation();
  }
  return 0;
}

bool OperationFor(int orientation, Operation* op) {
  switch (orientation) {
    case 2: *op = Operation::kHFlip; return true;
    case 3: *op = Operation::kRotate180; return true;
    case 4: *op = Operation::kVFlip; return true;
    case 5: *op = Operation::kTranspose; return true;
    case 6: *op = Operation::kRotate90; return true;
    case 7: *op = Operation::kTransverse; return true;
    case 8: *op = Operation::kRotate270; return true;
    default: return false;
  }
}

}  // namespace orthik
