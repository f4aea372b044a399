#include "orthik/thumbnail_turn.h"

#include <cstdlib>
#include <memory>

#include "orthik/pixel_turn.h"
#include "platform/turbojpeg.h"

namespace orthik {
namespace {

// A thumbnail is a preview of a few kilobytes; anything that decodes to
// more pixels than this is not one, and is hidden rather than decoded.
constexpr long long kMaxPixels = 4LL << 20;

struct Handle {
  const tsk::TurboJpegApi* tj;
  void* h;
  ~Handle() {
    if (h) tj->destroy(h);
  }
};

struct Encoded {
  const tsk::TurboJpegApi* tj;
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~Encoded() {
    if (data) tj->free(data);
  }
};

bool Swaps(Operation op) {
  return op == Operation::kRotate90 || op == Operation::kRotate270 || op == Operation::kTranspose ||
         op == Operation::kTransverse;
}

// The subsampling of the turned image: a turn that swaps the axes swaps
// the horizontal and vertical factors.
int TurnedSubsampling(int samp, Operation op) {
  if (!Swaps(op)) return samp;
  if (samp == TJSAMP_422) return TJSAMP_440;
  if (samp == TJSAMP_440) return TJSAMP_422;
  if (samp == TJSAMP_411) return TJSAMP_420;  // 1x4 has no TurboJPEG value; 4:2:0 keeps it small
  return samp;
}

// The encoding without the JFIF segment that TurboJPEG writes: an Exif
// thumbnail carries none, and its bytes count against the Exif segment.
std::vector<uint8_t> WithoutJfif(const unsigned char* data, size_t size) {
  if (size > 6 && data[2] == 0xFF && data[3] == 0xE0) {
    const size_t n = 2 + ((size_t(data[4]) << 8) | data[5]);
    if (4 + n <= size) {
      std::vector<uint8_t> v(data, data + 2);
      v.insert(v.end(), data + 2 + n, data + size);
      return v;
    }
  }
  return std::vector<uint8_t>(data, data + size);
}

}  // namespace

bool ReencodeTurned(const uint8_t* jpeg, size_t size, Operation op, std::vector<uint8_t>* out) {
  const tsk::TurboJpegApi* tj = tsk::TurboJpeg();
  if (!tj) return false;
  Handle dec{tj, tj->initDecompress()};
  if (!dec.h) return false;
  int w = 0, h = 0, samp = -1, colorspace = -1;
  if (tj->decompressHeader3(dec.h, jpeg, size, &w, &h, &samp, &colorspace) != 0) return false;
  if (w <= 0 || h <= 0 || samp < 0 || samp >= TJ_NUMSAMP || colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
    return false;
  if (static_cast<long long>(w) * h > kMaxPixels) return false;
  const bool grey = colorspace == TJCS_GRAY;
  const int format = grey ? TJPF_GRAY : TJPF_RGB;
  const int bpp = grey ? 1 : 3;
  std::vector<uint8_t> pixels(size_t(w) * h * bpp), turned(pixels.size());
  if (tj->decompress2(dec.h, jpeg, size, pixels.data(), w, 0, h, format,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS | TJFLAG_ACCURATEDCT) != 0)
    return false;
  bool swapped = false;
  TurnPixels(pixels.data(), w, h, bpp, op, turned.data(), &swapped);
  const int ow = swapped ? h : w, oh = swapped ? w : h;
  const int outSamp = grey ? TJSAMP_GRAY : TurnedSubsampling(samp, op);

  Handle enc{tj, tj->initCompress()};
  if (!enc.h) return false;
  // The quality whose size comes closest to the source's: the size grows
  // with the quality, so a search over it finds the first one at or above
  // the source's size, and that or the one below is the closest.
  auto encode = [&](int quality, Encoded* e) {
    return tj->compress2(enc.h, turned.data(), ow, 0, oh, format, &e->data, &e->size, outSamp, quality,
                         TJFLAG_ACCURATEDCT) == 0;
  };
  int lo = 1, hi = 100;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    Encoded e{tj};
    if (!encode(mid, &e)) return false;
    if (e.size >= size)
      hi = mid;
    else
      lo = mid + 1;
  }
  Encoded best{tj}, below{tj};
  if (!encode(lo, &best)) return false;
  if (lo > 1 && best.size > size && encode(lo - 1, &below) &&
      size - below.size < best.size - size) {
    *out = WithoutJfif(below.data, below.size);
    return true;
  }
  *out = WithoutJfif(best.data, best.size);
  return true;
}

}  // namespace orthik
