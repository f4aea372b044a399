#include "orthik/lossless.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "orthik/exif_edit.h"
#include "orthik/jpeg_header.h"
#include "orthik/mpf.h"
#include "orthik/pixel_turn.h"
#include "orthik/thumbnail_turn.h"
#include "platform/dirs.h"
#include "platform/turbojpeg.h"

namespace orthik {
namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kBuiltInLimit = uint64_t(1) << 30;
constexpr uint8_t kApp0 = 0xE0, kApp1 = 0xE1, kApp14 = 0xEE;
// Exif payload: "Exif\0\0" before the TIFF block.
constexpr size_t kExifHeader = 6;
// A segment's length field counts itself and at most 65533 payload bytes.
constexpr size_t kMaxPayload = 65533;

// TurboJPEG, loaded by the first transform: a process that never
// transforms never maps it. Only used once OpenTransformer succeeded.
const tsk::TurboJpegApi& Tj() { return *tsk::TurboJpeg(); }

void FreeTjBuffer(unsigned char* p) {
  if (p) Tj().free(p);
}

struct TjHandleCloser {
  void operator()(void* h) const { Tj().destroy(h); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

// TurboJPEG's output buffer. The result's scans take about as many bytes as
// the source's (a source coded with Huffman tables of its own can grow a
// little under the standard ones), so the buffer is given room for that
// before the call: TurboJPEG then need not grow it by doubling and copying,
// and the pages it never writes are never touched (a large one is mapped
// on huge pages, see tsk::PageBuffer). Should the result outgrow it anyway,
// TurboJPEG puts a larger buffer of its own in place and the first one is
// still ours to free.
class EncoderBuffer {
 public:
  EncoderBuffer() = default;
  explicit EncoderBuffer(size_t sourceSize) {
    const uint64_t room = uint64_t(sourceSize) + sourceSize / 4 + 65536;
    if (room <= uint64_t(INT_MAX) && first_.Allocate(size_t(room))) {
      data[0] = first_.get();
      size[0] = room;
    }
  }
  ~EncoderBuffer() {
    if (data[0] != first_.get()) FreeTjBuffer(data[0]);
  }
  EncoderBuffer(const EncoderBuffer&) = delete;
  EncoderBuffer& operator=(const EncoderBuffer&) = delete;
  // Hands the result's buffer over to out, which keeps it.
  void MoveInto(Output* out) {
    if (data[0] == first_.get()) {
      out->Own(std::move(first_));
    } else {
      out->Own(data[0]);
      first_.Release();
    }
    data[0] = nullptr;
  }

  unsigned char* data[1] = {nullptr};
  unsigned long size[1] = {0};

 private:
  tsk::PageBuffer first_;
};

// A TurboJPEG handle for transforms; kNoCodec when TurboJPEG cannot be
// loaded, kNoMemory when it has no memory for one.
Status OpenTransformer(TjHandle* tj) {
  if (!tsk::TurboJpeg()) return Status::kNoCodec;
  tj->reset(Tj().initTransform());
  return *tj ? Status::kOk : Status::kNoMemory;
}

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
    case Operation::kNone: return TJXOP_NONE;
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
  return op && *op != Operation::kHFlip && *op != Operation::kNone ? 2 * one : one;
}

// A TurboJPEG failure: lack of memory and a file cut short (the decoder's
// warning that the data ended, which stops the operation) are told apart
// from a bad file.
Status TjFailure(tjhandle tj) {
  const char* text = Tj().getErrorStr2(tj);
  if (text && (std::strstr(text, "nsufficient memory") || std::strstr(text, "emory allocation")))
    return Status::kNoMemory;
  if (text && std::strstr(text, "Premature end of JPEG file")) return Status::kTruncated;
  return Status::kNotJpeg;
}

Status ReadFacts(tjhandle tj, const uint8_t* jpeg, size_t size, const JpegHeader& header, ImageFacts* facts) {
  int width = 0, height = 0, subsampling = -1, colorspace = -1;
  if (Tj().decompressHeader3(tj, jpeg, size, &width, &height, &subsampling, &colorspace) != 0) return TjFailure(tj);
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
  if (!jpeg || size < 2) return Status::kNotJpeg;
  bool cutShort = false;
  if (!ScanHeader(jpeg, size, header, &cutShort)) return cutShort ? Status::kTruncated : Status::kNotJpeg;
  oc->limit = limit ? limit : DefaultMemoryLimit();
  oc->needed = NeededBytes(*header, op);
  if (oc->needed > oc->limit) return Status::kTooLarge;
  return ReadFacts(tj, jpeg, size, *header, &oc->facts);
}

bool IsExifSegment(const uint8_t* seg, size_t size) {
  return size > 4 && seg[1] == kApp1 && IsExifPayload(seg + 4, size - 4);
}

// A segment of marker whose payload is head followed by body.
std::vector<uint8_t> SegmentOf(uint8_t marker, const uint8_t* head, size_t headSize, const std::vector<uint8_t>& body) {
  const size_t payload = headSize + body.size();
  std::vector<uint8_t> seg = {0xFF, marker, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)};
  seg.reserve(4 + payload);
  seg.insert(seg.end(), head, head + headSize);
  seg.insert(seg.end(), body.begin(), body.end());
  return seg;
}

// An Exif segment rebuilt around a new TIFF block.
std::vector<uint8_t> ExifSegmentOf(const std::vector<uint8_t>& tiff) {
  static const uint8_t kExif[kExifHeader] = {'E', 'x', 'i', 'f', 0, 0};
  return SegmentOf(kApp1, kExif, kExifHeader, tiff);
}

// A JFXX extension segment: "JFXX\0", the extension code, the thumbnail.
constexpr size_t kJfxxHead = 4 + 6;  // marker, length, "JFXX\0", code
bool IsJfxxSegment(const uint8_t* seg, size_t size) {
  return size > kJfxxHead && seg[1] == kApp0 && std::memcmp(seg + 4, "JFXX", 5) == 0;
}

// The JFXX segment with its thumbnail given the picture's operation: a
// JPEG-coded one (code 0x10) transformed losslessly, a palette (0x11) or RGB
// (0x13) one turned pixel by pixel. False, to carry the segment as it was,
// when the thumbnail cannot be read or no longer fits one segment.
bool TurnedJfxx(const uint8_t* seg, size_t size, Operation op, std::vector<uint8_t>* turned) {
  const uint8_t code = seg[kJfxxHead - 1];
  const uint8_t* data = seg + kJfxxHead;
  const size_t n = size - kJfxxHead;
  std::vector<uint8_t> body;
  if (code == 0x10) {
    Request inner;
    inner.op = op;
    inner.withTrailer = false;
    Output out;
    Outcome ignored;
    if (Transform(data, n, inner, &out, &ignored) != Status::kOk) return false;
    body = out.Flatten();
  } else if (code == 0x11 || code == 0x13) {
    const size_t palette = code == 0x11 ? 768 : 0;
    const int bpp = code == 0x11 ? 1 : 3;
    if (n < 2 + palette) return false;
    const int w = data[0], h = data[1];
    const size_t pixels = size_t(w) * h * bpp;
    if (n != 2 + palette + pixels) return false;
    body.assign(data, data + 2 + palette + pixels);
    bool swapped = false;
    TurnPixels(data + 2 + palette, w, h, bpp, op, body.data() + 2 + palette, &swapped);
    if (swapped) std::swap(body[0], body[1]);
  } else {
    return false;
  }
  if (kJfxxHead - 4 + body.size() > kMaxPayload) return false;
  *turned = SegmentOf(kApp0, seg + 4, kJfxxHead - 4, body);
  return true;
}

// The thumbnail given the same operation as the picture, placed back into
// the TIFF block: over the old one when that ends the block, else after
// the block's end. A thumbnail of whole MCUs in the directions op trims is
// moved losslessly; any other is decoded, turned and encoded again, so that
// it keeps the whole view at its turned size rather than lose an edge
// strip that the picture keeps. False when it cannot be read or no longer
// fits one segment.
bool TransformThumbnail(const std::vector<uint8_t>& tiff, Operation op, std::vector<uint8_t>* edited) {
  ExifEditor probe(const_cast<uint8_t*>(tiff.data()), tiff.size());
  uint32_t offset, length;
  if (!probe.Thumbnail(&offset, &length)) return false;
  if (op == Operation::kNone) {
    *edited = tiff;
    return true;
  }
  Request inner;
  inner.op = op;
  inner.perfect = true;
  inner.withTrailer = false;
  Output turned;
  Outcome outcome;
  std::vector<uint8_t> thumb;
  const Status st = Transform(tiff.data() + offset, length, inner, &turned, &outcome);
  if (st == Status::kOk)
    thumb = turned.Flatten();
  else if (st != Status::kNotExact && st != Status::kTooSmall)
    return false;
  else if (!ReencodeTurned(tiff.data() + offset, length, op, &thumb))
    return false;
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
  if (rq.turnThumbnail) {
    std::vector<uint8_t> withThumb;
    if (TransformThumbnail(tiff, rq.op, &withThumb)) {
      tiff = std::move(withThumb);
      oc->thumbnailTransformed = true;
    }
  }
  ExifEditor editor(tiff.data(), tiff.size());
  editor.SetPixelSize(uint32_t(oc->width), uint32_t(oc->height));
  if (rq.resetOrientation) editor.ResetOrientation();
  // A thumbnail that was not turned with the picture no longer shows it.
  if ((rq.hideThumbnail || rq.turnThumbnail) && !oc->thumbnailTransformed) {
    const ExifEditor::Hide hide = editor.HideThumbnail();
    oc->thumbnailHidden = hide == ExifEditor::kHidden;
    oc->thumbnailUnreachable = hide == ExifEditor::kUnreachable;
  }
  return ExifSegmentOf(tiff);
}

// The source's MPF segment as the result carries it: a copy whose index
// is rewritten once the result's layout is known.
struct MpfCopy {
  const SegmentSpan* source = nullptr;
  uint8_t* bytes = nullptr;  // kept by the Output
  size_t at = 0;             // offset in the result
};

// The bytes after the source image's end, after the result's end: the
// images an MPF index lists there given the request's operation, everything
// else as it was, and the index pointed at where the images now are.
void CarryTrailer(const uint8_t* source, size_t sourceSize, const JpegHeader& header, const Request& rq,
                  const MpfCopy& mpf, Outcome* oc, Output* out) {
  const size_t end = ImageEnd(source, sourceSize, header.firstScan);
  if (end == 0) return;
  oc->trailerBytes = sourceSize - end;
  MpfIndex index;
  if (!mpf.bytes || !index.Read(mpf.bytes, mpf.source->size)) {
    out->Append(source + end, sourceSize - end);
    return;
  }
  const size_t firstSize = out->size();
  struct Image {
    size_t entry, at, size;
  };
  std::vector<Image> images;
  const uint64_t base = mpf.source->offset + kMpfBase;
  for (size_t i = 0; i < index.entries().size(); ++i) {
    const MpfIndex::Entry& e = index.entries()[i];
    const uint64_t at = base + e.offset;
    if (e.offset == 0 || e.size == 0 || at < end || at > sourceSize || e.size > sourceSize - at) continue;
    images.push_back({i, size_t(at), e.size});
  }
  std::sort(images.begin(), images.end(), [](const Image& x, const Image& y) { return x.at < y.at; });
  const size_t newBase = mpf.at + kMpfBase;
  size_t cursor = end;
  for (const Image& img : images) {
    if (img.at < cursor) continue;  // overlaps the one before: left to it
    out->Append(source + cursor, img.at - cursor);
    const size_t newAt = out->size();
    Request inner;
    inner.op = rq.op;
    inner.memoryLimit = rq.memoryLimit;
    inner.hideThumbnail = true;  // its own thumbnail would show it as it was
    inner.withTrailer = false;
    Output turned;
    Outcome ignored;
    if (Transform(source + img.at, img.size, inner, &turned, &ignored) == Status::kOk &&
        newAt - newBase + turned.size() <= UINT32_MAX) {
      ++oc->previewsTransformed;
      index.Set(mpf.bytes, img.entry, uint32_t(turned.size()), uint32_t(newAt - newBase));
      out->Append(std::move(turned));
    } else {
      ++oc->previewsKept;
      if (newAt - newBase <= UINT32_MAX) index.Set(mpf.bytes, img.entry, uint32_t(img.size), uint32_t(newAt - newBase));
      out->Append(source + img.at, img.size);
    }
    cursor = img.at + img.size;
  }
  out->Append(source + cursor, sourceSize - cursor);
  const MpfIndex::Entry& first = index.entries()[0];
  if (first.offset == 0 && firstSize <= UINT32_MAX) index.Set(mpf.bytes, 0, uint32_t(firstSize), 0);
}

// Puts the result together: SOI, the encoder's own segments where the
// source's are not copied, the chosen segments of the source, the encoded
// frame, tables and scans, and what followed the source's end.
Status Assemble(EncoderBuffer* encoder, const uint8_t* source, size_t sourceSize, const JpegHeader& header,
                const Request& rq, Outcome* oc, Output* out) {
  const uint8_t* encoded = encoder->data[0];
  const size_t encodedSize = encoder->size[0];
  const size_t metaEnd = MetadataEnd(encoded, encodedSize);
  if (metaEnd == 0) return Status::kNotJpeg;
  std::vector<uint8_t> exif;
  const SegmentSpan* firstExif = nullptr;
  for (const SegmentSpan& s : header.metadata) {
    const uint8_t* seg = source + s.offset;
    if (rq.copy == Copy::kNone || !IsExifSegment(seg, s.size)) continue;
    firstExif = &s;
    exif = EditedExif(seg, s.size, rq, oc);
    break;
  }
  if (oc->thumbnailUnreachable) return Status::kThumbnailNotHidden;
  const bool withTrailer = rq.withTrailer && rq.copy == Copy::kAll;
  Output result;
  encoder->MoveInto(&result);
  result.Append(encoded, 2);
  if (rq.copy != Copy::kAll) {
    // The encoder's JFIF segment goes where Exif must come first; its
    // Adobe segment says how the colours are stored and always stays.
    for (size_t pos = 2; pos < metaEnd;) {
      const size_t n = 2 + ((size_t(encoded[pos + 2]) << 8) | encoded[pos + 3]);
      if (rq.copy == Copy::kNone || encoded[pos + 1] == kApp14) result.Append(encoded + pos, n);
      pos += n;
    }
  }
  MpfCopy mpf;
  for (const SegmentSpan& s : header.metadata) {
    const uint8_t* seg = source + s.offset;
    if (&s == firstExif) {
      result.AppendOwned(std::move(exif));
    } else if (rq.copy == Copy::kNone || (rq.copy == Copy::kExif && !IsExifSegment(seg, s.size))) {
      continue;
    } else if (std::vector<uint8_t> turned; IsJfxxSegment(seg, s.size) && TurnedJfxx(seg, s.size, rq.op, &turned)) {
      result.AppendOwned(std::move(turned));
    } else if (withTrailer && !mpf.source && IsMpfSegment(seg, s.size)) {
      mpf.source = &s;
      mpf.at = result.size();
      mpf.bytes = result.AppendOwned(std::vector<uint8_t>(seg, seg + s.size));
    } else {
      result.Append(seg, s.size);
    }
  }
  result.Append(encoded + metaEnd, encodedSize - metaEnd);
  if (withTrailer) CarryTrailer(source, sourceSize, header, rq, mpf, oc, &result);
  *out = std::move(result);
  return Status::kOk;
}

}  // namespace

void Output::TjFree::operator()(unsigned char* p) const { FreeTjBuffer(p); }

Output::Output() = default;
Output::~Output() = default;
Output::Output(Output&&) noexcept = default;
Output& Output::operator=(Output&&) noexcept = default;

void Output::Append(const uint8_t* data, size_t n) {
  if (n == 0) return;
  size_ += n;
  if (!pieces_.empty() && pieces_.back().data + pieces_.back().size == data) {
    pieces_.back().size += n;
    return;
  }
  pieces_.push_back({data, n});
}

uint8_t* Output::AppendOwned(std::vector<uint8_t> bytes) {
  owned_.push_back(std::move(bytes));
  Append(owned_.back().data(), owned_.back().size());
  return owned_.back().data();
}

void Output::Append(Output&& other) {
  for (const Piece& p : other.pieces_) Append(p.data, p.size);
  owned_.splice(owned_.end(), other.owned_);
  for (auto& b : other.encoder_) encoder_.push_back(std::move(b));
  for (auto& b : other.buffers_) buffers_.push_back(std::move(b));
  other = Output();
}

void Output::Own(unsigned char* tjBuffer) { encoder_.emplace_back(tjBuffer); }

void Output::Own(tsk::PageBuffer buffer) { buffers_.push_back(std::move(buffer)); }

std::vector<uint8_t> Output::Flatten() const {
  std::vector<uint8_t> all;
  all.reserve(size_);
  for (const Piece& p : pieces_) all.insert(all.end(), p.data, p.data + p.size);
  return all;
}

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
  TjHandle tj;
  if (Status st = OpenTransformer(&tj); st != Status::kOk) return oc->status = st;
  JpegHeader header;
  Status st = Prepare(tj.get(), jpeg, size, nullptr, memoryLimit, &header, oc);
  if (st != Status::kOk) return oc->status = st;
  tjtransform xf;
  std::memset(&xf, 0, sizeof xf);
  xf.op = TJXOP_NONE;
  xf.options = TJXOPT_NOOUTPUT | TJXOPT_COPYNONE;
  xf.customFilter = CheckCoefficients;
  EncoderBuffer buffers;
  if (Tj().transform(tj.get(), jpeg, size, 1, buffers.data, buffers.size, &xf, kFlags) != 0)
    return oc->status = TjFailure(tj.get());
  return oc->status = Status::kOk;
}

Status Peek(const uint8_t* jpeg, size_t size, uint64_t memoryLimit, Outcome* oc) {
  TjHandle tj;
  if (Status st = OpenTransformer(&tj); st != Status::kOk) return oc->status = st;
  JpegHeader header;
  return oc->status = Prepare(tj.get(), jpeg, size, nullptr, memoryLimit, &header, oc);
}

Status Transform(const uint8_t* jpeg, size_t size, const Request& rq, Output* out, Outcome* oc) {
  TjHandle tj;
  if (Status st = OpenTransformer(&tj); st != Status::kOk) return oc->status = st;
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
  EncoderBuffer buffers(size);
  if (Tj().transform(tj.get(), jpeg, size, 1, buffers.data, buffers.size, &xf, kFlags) != 0)
    return oc->status = TjFailure(tj.get());
  if (!buffers.data[0] || buffers.size[0] == 0) return oc->status = Status::kNotJpeg;
  // The result must have exactly the trimmed size: anything else would be
  // an edge strip left untransformed. The size comes from the frame
  // header, as a rotated 4:1:1 image has sampling factors that TurboJPEG
  // gives no TJSAMP value.
  JpegHeader result;
  if (!ScanHeader(buffers.data[0], buffers.size[0], &result)) return oc->status = Status::kNotJpeg;
  if (result.width != oc->width || result.height != oc->height) return oc->status = Status::kNotJpeg;
  return oc->status = Assemble(&buffers, jpeg, size, header, rq, oc, out);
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

}  // namespace orthik
