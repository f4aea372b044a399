#include "support/jpeg_images.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "support/corpus.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"

namespace tsk::test {

const char* OpName(Op op) {
  switch (op) {
    case Op::kHFlip: return "hflip";
    case Op::kVFlip: return "vflip";
    case Op::kRot90: return "rotate 90";
    case Op::kRot180: return "rotate 180";
    case Op::kRot270: return "rotate 270";
    case Op::kTranspose: return "transpose";
    case Op::kTransverse: return "transverse";
  }
  return "?";
}

int Apply(Op op, const std::string& src, const std::string& dst) {
  switch (op) {
    case Op::kHFlip: return OrthikHFlip(src.c_str(), dst.c_str());
    case Op::kVFlip: return OrthikVFlip(src.c_str(), dst.c_str());
    case Op::kRot90: return OrthikRotate(src.c_str(), dst.c_str(), 90);
    case Op::kRot180: return OrthikRotate(src.c_str(), dst.c_str(), 180);
    case Op::kRot270: return OrthikRotate(src.c_str(), dst.c_str(), 270);
    case Op::kTranspose: return OrthikTranspose(src.c_str(), dst.c_str());
    case Op::kTransverse: return OrthikTransverse(src.c_str(), dst.c_str());
  }
  return -1;
}

const char* JpegtranArgs(Op op) {
  switch (op) {
    case Op::kHFlip: return "-flip horizontal";
    case Op::kVFlip: return "-flip vertical";
    case Op::kRot90: return "-rotate 90";
    case Op::kRot180: return "-rotate 180";
    case Op::kRot270: return "-rotate 270";
    case Op::kTranspose: return "-transpose";
    case Op::kTransverse: return "-transverse";
  }
  return "";
}

// The source pixel that op moves to (x, y) of a result of outW x outH. The
// result covers the source's kept (untrimmed) part exactly, so the mapping
// needs no source size.
void SourceOf(Op op, int x, int y, int outW, int outH, int* sx, int* sy) {
  switch (op) {
    case Op::kHFlip: *sx = outW - 1 - x; *sy = y; break;
    case Op::kVFlip: *sx = x; *sy = outH - 1 - y; break;
    case Op::kRot90: *sx = y; *sy = outW - 1 - x; break;
    case Op::kRot180: *sx = outW - 1 - x; *sy = outH - 1 - y; break;
    case Op::kRot270: *sx = outH - 1 - y; *sy = x; break;
    case Op::kTranspose: *sx = y; *sy = x; break;
    case Op::kTransverse: *sx = outH - 1 - y; *sy = outW - 1 - x; break;
  }
}

// The result size that op must give: partial MCUs are trimmed from the
// edges that would move to the top or left.
void ExpectedSize(Op op, int w, int h, int samp, int* ow, int* oh) {
  const int tw = w - w % tjMCUWidth[samp], th = h - h % tjMCUHeight[samp];
  switch (op) {
    case Op::kHFlip: *ow = tw; *oh = h; break;
    case Op::kVFlip: *ow = w; *oh = th; break;
    case Op::kRot90: *ow = th; *oh = w; break;
    case Op::kRot180: *ow = tw; *oh = th; break;
    case Op::kRot270: *ow = h; *oh = tw; break;
    case Op::kTranspose: *ow = h; *oh = w; break;
    case Op::kTransverse: *ow = th; *oh = tw; break;
  }
}

// A test image: gradients across and down plus a finer pattern, so that
// every orientation error shows.
Bytes Encode(int w, int h, int samp, int flags, bool cmyk) {
  const int ps = cmyk ? 4 : 3;
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * ps);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * ps];
      p[0] = static_cast<unsigned char>(x * 255 / (w - 1));
      p[1] = static_cast<unsigned char>(y * 255 / (h - 1));
      p[2] = static_cast<unsigned char>((x * 37 + y * 91) & 255);
      if (cmyk) p[3] = static_cast<unsigned char>((x + y) * 2);
    }
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int rc = tjCompress2(tj, px.data(), w, 0, h, cmyk ? TJPF_CMYK : TJPF_RGB, &out, &size, samp, 85, flags);
  Bytes jpeg;
  if (rc == 0) jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  if (rc != 0) ADD_FAILURE() << "tjCompress2: " << tjGetErrorStr();
  return jpeg;
}


bool ReadHeader(const Bytes& jpeg, Header* hd) {
  tjhandle tj = tjInitDecompress();
  const int rc = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &hd->w, &hd->h, &hd->samp, &hd->colorspace);
  tjDestroy(tj);
  return rc == 0;
}

// The decoded component planes, before upsampling and colour conversion.

Planes DecodePlanes(const Bytes& jpeg) {
  Planes p;
  if (!ReadHeader(jpeg, &p.hd)) {
    ADD_FAILURE() << "not decodable";
    return p;
  }
  const int n = p.hd.samp == TJSAMP_GRAY ? 1 : 3;
  unsigned char* ptr[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < n; ++c) {
    p.pw.push_back(tjPlaneWidth(c, p.hd.w, p.hd.samp));
    p.ph.push_back(tjPlaneHeight(c, p.hd.h, p.hd.samp));
    p.plane.emplace_back(static_cast<size_t>(p.pw[c]) * p.ph[c]);
    ptr[c] = p.plane[c].data();
  }
  tjhandle tj = tjInitDecompress();
  const int rc = tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), ptr, p.hd.w, nullptr, p.hd.h,
                                         TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING);
  if (rc != 0) ADD_FAILURE() << "decode: " << tjGetErrorStr2(tj);
  tjDestroy(tj);
  return p;
}

// Decoded pixels (RGB, or CMYK for four-component files), with warnings
// treated as failures.

Pixels DecodePixels(const Bytes& jpeg) {
  Pixels px;
  Header hd;
  if (!ReadHeader(jpeg, &hd)) return px;
  px.w = hd.w;
  px.h = hd.h;
  const bool cmyk = hd.colorspace == TJCS_CMYK || hd.colorspace == TJCS_YCCK;
  px.ps = cmyk ? 4 : 3;
  px.data.resize(static_cast<size_t>(px.w) * px.h * px.ps);
  tjhandle tj = tjInitDecompress();
  px.ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), px.data.data(), px.w, 0, px.h, cmyk ? TJPF_CMYK : TJPF_RGB,
                        TJFLAG_STOPONWARNING) == 0;
  tjDestroy(tj);
  return px;
}

::testing::AssertionResult SamePixels(const Pixels& got, const Pixels& want) {
  if (!got.ok || !want.ok)
    return ::testing::AssertionFailure() << (got.ok ? "the reference" : "the result") << " does not decode";
  if (got.w != want.w || got.h != want.h)
    return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << ", want " << want.w << "x" << want.h;
  if (got.ps != want.ps || got.data != want.data) return ::testing::AssertionFailure() << "the samples differ";
  return ::testing::AssertionSuccess();
}

// Checks that result holds source's planes moved by op. The tolerance of 1
// is the integer IDCT's: it rounds between its column and row passes, so a
// block whose coefficients were transposed, or negated for a mirror, can
// decode a sample 1 away from the moved sample. The coefficients themselves
// are moved exactly (the comparison against jpegtran below is exact); a
// wrong orientation, a misplaced edge or a decode and re-encode shows as far
// larger differences.
void ExpectMoved(const Bytes& source, const Bytes& result, Op op) {
  Planes s = DecodePlanes(source), r = DecodePlanes(result);
  ASSERT_EQ(s.plane.size(), r.plane.size());
  for (size_t c = 0; c < r.plane.size(); ++c) {
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < r.ph[c]; ++y)
      for (int x = 0; x < r.pw[c]; ++x) {
        int sx = -1, sy = -1;
        SourceOf(op, x, y, r.pw[c], r.ph[c], &sx, &sy);
        ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < s.pw[c] && sy < s.ph[c]) << "plane " << c;
        const int d = std::abs(r.plane[c][size_t(y) * r.pw[c] + x] - s.plane[c][size_t(sy) * s.pw[c] + sx]);
        if (d > worst) worst = d, wx = x, wy = y;
      }
    EXPECT_LE(worst, 1) << "plane " << c << " at " << wx << "," << wy;
  }
}

// The APPn and COM segments before the first scan, whole.
std::vector<Bytes> MetadataSegments(const Bytes& jpeg) {
  std::vector<Bytes> out;
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const uint8_t m = jpeg[i + 1];
    const size_t len = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (m == 0xDA || i + 2 + len > jpeg.size()) break;
    if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) out.emplace_back(jpeg.begin() + i, jpeg.begin() + i + 2 + len);
    i += 2 + len;
  }
  return out;
}

// The result at path carries the source's APPn and COM segments byte for
// byte, but for the Exif PixelXDimension and PixelYDimension values: at
// most their 8 value bytes differ, and they read as the result's decoded
// size wherever the source has them. A JFXX thumbnail segment turns with
// the picture: it stays a JFXX segment of the same kind.
void ExpectSegmentsKeptWithSize(const Bytes& source, const std::string& path) {
  const Bytes result = ReadFile(path);
  const std::vector<Bytes> a = MetadataSegments(source), b = MetadataSegments(result);
  ASSERT_EQ(a.size(), b.size()) << "segments added or lost";
  size_t differ = 0;
  auto jfxx = [](const Bytes& seg) { return seg.size() > 10 && seg[1] == 0xE0 && std::memcmp(&seg[4], "JFXX", 5) == 0; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (jfxx(a[i])) {
      ASSERT_TRUE(jfxx(b[i])) << "segment " << i;
      EXPECT_EQ(a[i][9], b[i][9]) << "JFXX extension code of segment " << i;
      continue;
    }
    ASSERT_EQ(a[i].size(), b[i].size()) << "segment " << i;
    for (size_t k = 0; k < a[i].size(); ++k) differ += a[i][k] != b[i][k];
  }
  EXPECT_LE(differ, 8u) << "more than the size values changed";
  Header hd;
  ASSERT_TRUE(ReadHeader(result, &hd));
  void* h = nullptr;
  if (!tskExifGetDataBegin(path.c_str(), 1, &h)) {
    EXPECT_EQ(differ, 0u) << "no Exif block, yet segments changed";
    return;
  }
  long long x = 0, y = 0;
  if (tskExifGetTagInteger(h, TSK_DIR_EXIF, 40962, 0, &x)) EXPECT_EQ(x, hd.w) << "PixelXDimension";
  if (tskExifGetTagInteger(h, TSK_DIR_EXIF, 40963, 0, &y)) EXPECT_EQ(y, hd.h) << "PixelYDimension";
  tskExifGetDataEnd(h);
}

Pixels JpegtranPixels(Op op, const std::string& src, const std::string& ref) {
  int status = -1;
  RunCommand(std::string("jpegtran ") + JpegtranArgs(op) + " -trim -copy all -outfile " + ShellQuote(ref) + " " +
                 ShellQuote(src),
             &status);
  EXPECT_EQ(status, 0) << "jpegtran " << JpegtranArgs(op);
  return DecodePixels(ReadFile(ref));
}

Pixels TurnedPixels(const Pixels& p, std::optional<Op> op) {
  if (!op || !p.ok) return p;
  const bool swaps = *op == Op::kRot90 || *op == Op::kRot270 || *op == Op::kTranspose || *op == Op::kTransverse;
  Pixels out = p;
  out.w = swaps ? p.h : p.w;
  out.h = swaps ? p.w : p.h;
  for (int y = 0; y < out.h; ++y)
    for (int x = 0; x < out.w; ++x) {
      int sx, sy;
      SourceOf(*op, x, y, out.w, out.h, &sx, &sy);
      for (int c = 0; c < p.ps; ++c)
        out.data[(size_t(y) * out.w + x) * p.ps + c] = p.data[(size_t(sy) * p.w + sx) * p.ps + c];
    }
  return out;
}

::testing::AssertionResult ClosePixels(const Pixels& got, const Pixels& want, int maxDiff, double meanDiff) {
  if (!got.ok || !want.ok) return ::testing::AssertionFailure() << "does not decode";
  if (got.w != want.w || got.h != want.h)
    return ::testing::AssertionFailure() << "size " << got.w << "x" << got.h << ", want " << want.w << "x" << want.h;
  long long sum = 0;
  int worst = 0;
  for (size_t i = 0; i < got.data.size(); ++i) {
    const int d = std::abs(int(got.data[i]) - int(want.data[i]));
    sum += d;
    worst = std::max(worst, d);
  }
  const double mean = double(sum) / double(got.data.size());
  if (worst > maxDiff || mean > meanDiff)
    return ::testing::AssertionFailure() << "samples differ by up to " << worst << ", " << mean << " on average";
  return ::testing::AssertionSuccess();
}

std::optional<Op> ShowStepOf(int orientation) {
  switch (orientation) {
    case 2: return Op::kHFlip;
    case 3: return Op::kRot180;
    case 4: return Op::kVFlip;
    case 5: return Op::kTranspose;
    case 6: return Op::kRot90;
    case 7: return Op::kTransverse;
    case 8: return Op::kRot270;
    default: return std::nullopt;
  }
}

}  // namespace tsk::test
