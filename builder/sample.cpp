/*
 * Draws a landscape from formulas, encodes it and wraps it in camera metadata. BuildSample first
 * makes the optional thumbnail and sound clip, then the picture, then the TIFF block through
 * ExifTiff, and joins the segments last. RenderSampleScene asks Scene for the colour of each
 * pixel, so thumbnail and picture show the same view at different sizes. The encoder's output is
 * split at its APP0 part so that the metadata can go in between.
 */
#include "builder/sample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "builder/flashpix_builder.h"
#include "builder/jpeg_builder.h"

namespace tsk::build {
namespace {

constexpr int kThumbWidth = 160, kThumbHeight = 120;

struct Rgb {
  double r, g, b;
};

// Clamping t keeps the result between a and b even when a caller's fraction overshoots.
Rgb Mix(Rgb a, Rgb b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The colour at (u, v) in [0, 1]^2, v downwards; aspect is width / height.
Rgb Scene(double u, double v, double aspect) {
  const double farHill = 0.60 + 0.05 * std::sin(2 * M_PI * (1.3 * u + 0.10));
  // farHill stays within 0.55 to 0.65 and nearHill within 0.68 to 0.76, so the ridges never cross
  // and the divisors below stay positive.
  const double nearHill = 0.72 + 0.04 * std::sin(2 * M_PI * (2.1 * u + 0.65));
  if (v >= nearHill) {  // fields with furrows running towards the viewer
    const double depth = (v - nearHill) / (1.0 - nearHill + 1e-9);
    // Dividing by depth crowds the furrows together at the crest: the factor is 18 / 0.3 = 60
    // there and 18 / 1.3, about 14, at the bottom edge.
    const double furrow = 0.5 + 0.5 * std::sin(2 * M_PI * ((u - 0.5) * 18 / (0.3 + depth)));
    Rgb field = Mix({96, 150, 52}, {62, 118, 38}, furrow * 0.8);
    return Mix(field, {150, 170, 70}, 0.25 * (1 - depth));
  }
  if (v >= farHill) {  // distant hills, hazier towards the top
    const double t = (v - farHill) / (nearHill - farHill + 1e-9);
    return Mix({118, 150, 150}, {58, 104, 84}, t);
  }
  Rgb sky = Mix({36, 74, 160}, {190, 218, 242}, v / farHill);
  // Scaling by aspect measures both distances in picture heights, which keeps the sun round in a
  // wide picture.
  const double du = (u - 0.72) * aspect, dv = v - 0.26;
  const double d = std::sqrt(du * du + dv * dv);
  if (d < 0.08) return {255, 236, 150};
  return Mix(sky, {255, 226, 170}, std::exp(-(d - 0.08) * 14) * 0.7);  // glow
}

Bytes RenderAndEncode(int width, int height) { return EncodeRgb(RenderSampleScene(width, height), width, height, 88); }

// Build writes entries in the order they were added, while TIFF wants ascending tags. The stable
// sort leaves entries with equal tags in their order.
void SortEntries(Ifd& ifd) {
  std::stable_sort(ifd.entries().begin(), ifd.entries().end(),
                   [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
}

Bytes ExifTiff(const SampleOptions& o, const Bytes& thumbnail) {
  TiffBuilder tiff(o.order);
  CameraFields fields = o.fields;
  fields.width = static_cast<uint32_t>(o.width);
  fields.height = static_cast<uint32_t>(o.height);
  fields.dimensionsAsShort = o.dimensionsAsShort;
  AddCameraFields(tiff, fields);

  Ifd& ifd0 = tiff.ifd0();
  ifd0.Short(274, 1)  // Orientation: top left
      .Rational(282, 72, 1)
      .Rational(283, 72, 1)
      .Short(296, 2)  // inches
      .Ascii(305, "Tessark sample")
      .Ascii(306, fields.dateTaken)
      .Short(531, 2);  // YCbCrPositioning: co-sited
  SortEntries(ifd0);

  Ifd& exif = tiff.exif();
  if (o.exifIfd) {
    exif.Data(36864, kUndefined, 4, {'0', '2', '3', '0'})  // ExifVersion
        .Ascii(36868, fields.dateTaken)                     // DateTimeDigitized
        .Data(37121, kUndefined, 4, {1, 2, 3, 0})           // ComponentsConfiguration: YCbCr
        .Short(37383, 5)                                    // MeteringMode: pattern
        .Data(40960, kUndefined, 4, {'0', '1', '0', '0'})  // FlashpixVersion
        .Short(40961, 1);                                   // ColorSpace: sRGB
    SortEntries(exif);
  } else {
    // AddCameraFields has already filled this directory; emptying it makes Build leave out both
    // the directory and its pointer.
    exif.entries().clear();
  }

  if (o.gpsIfd) {
    Ifd& gps = tiff.gps();
    gps.Data(0, kByte, 4, {2, 3, 0, 0})  // GPSVersionID
        .Ascii(1, "N")
        .Data(2, kRational, 3, Rationals(gps, {{48, 1}, {8, 1}, {3456, 100}}))
        .Ascii(3, "E")
        .Data(4, kRational, 3, Rationals(gps, {{11, 1}, {34, 1}, {4321, 100}}))
        .Data(5, kByte, 1, {0})  // above sea level
        .Rational(6, 5190, 10)
        .Data(7, kRational, 3, Rationals(gps, {{12, 1}, {30, 1}, {45, 1}}))
        .Ascii(29, "2024:06:15");
  }

  // Without a thumbnail IFD1 stays empty and Build omits it. Otherwise Build appends tags 513 and
  // 514, which sort after the ones added here.
  if (!thumbnail.empty()) {
    tiff.ifd1()
        .Short(259, 6)  // Compression: JPEG
        .Rational(282, 72, 1)
        .Rational(283, 72, 1)
        .Short(296, 2);
    tiff.Thumbnail(thumbnail);
  }
  return tiff.Build();
}

}  // namespace

std::vector<uint8_t> RenderSampleScene(int width, int height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("empty picture");
  // Widening width first makes the whole product a size_t, so a large picture does not overflow
  // int.
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  const double aspect = static_cast<double>(width) / height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgb c = Scene((x + 0.5) / width, (y + 0.5) / height, aspect);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 255.0)));
      p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 255.0)));
      p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 255.0)));
    }
  return rgb;
}

Sample BuildSample(const SampleOptions& o) {
  // Without this check AddCameraFields would keep just the low 16 bits, storing 65536 as 0.
  if (o.dimensionsAsShort && (o.width > 0xFFFF || o.height > 0xFFFF))
    throw std::invalid_argument("dimensions do not fit a SHORT");
  Sample s;
  // A DCF thumbnail carries no JFIF segment of its own.
  if (o.thumbnail) s.thumbnail = DropApp0(RenderAndEncode(kThumbWidth, kThumbHeight));
  if (o.clip) s.wave = MakeWave(o.wave);

  const Bytes picture = RenderAndEncode(o.width, o.height);
  const Bytes body = DropApp0(picture);  // SOI, tables, frame, scan, EOI

  JpegBuilder jpeg;
  // The size difference is the length of the APP0 data that DropApp0 removed. If that is 18 bytes,
  // bytes 2 to 19 of the picture are copied, just after its SOI.
  if (o.jfif) jpeg.Add(Bytes(picture.begin() + 2, picture.begin() + 2 + (picture.size() - body.size())));
  jpeg.Exif(ExifTiff(o, s.thumbnail));  // throws std::length_error past 64 KiB
  if (o.clip) jpeg.Add(FlashPixClip(s.wave));
  // Skips the body's own SOI, since JpegBuilder starts with one.
  jpeg.Add(Bytes(body.begin() + 2, body.end()));
  s.jpeg = jpeg.bytes();
  return s;
}

Bytes MakeSampleJpeg(const SampleOptions& options) { return BuildSample(options).jpeg; }

}  // namespace tsk::build
