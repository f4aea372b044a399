// Writes a tree of camera-like JPEG files made by the fixture builder, for
// the report tests and for timing reports of large libraries:
//
//   tessark_photo_tree DIR COUNT [SEED]
//
// Files go 500 to a directory (DIR/d0000/p000000.jpg, ...). Most carry a
// full Exif block from one of a few cameras, with focal lengths, apertures,
// exposure times, ISO, exposure bias, lens, GPS and dates spread the way a
// photo library spreads them, and a thumbnail; some have no thumbnail, some
// no Exif data, and a few are cut short so that they fail. The same COUNT
// and SEED always give the same files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "builder/tiff_builder.h"

namespace {

using namespace tsk::build;

struct Camera {
  const char* make;
  const char* model;
  const char* lens;
  double focalMin, focalMax;  // real focal length, mm
  double crop;                // 35 mm equivalent = focal * crop
  bool focal35Tag;            // the camera writes FocalLengthIn35mmFilm
};

const Camera kCameras[] = {
    {"Canon", "Canon EOS 40D", "EF-S17-85mm f/4-5.6 IS USM", 17, 85, 1.6, false},
    {"NIKON CORPORATION", "NIKON D70", "18-70mm f/3.5-4.5", 18, 70, 1.5, true},
    {"FUJIFILM", "X-T3", "XF35mmF1.4 R", 35, 35, 1.5, true},
    {"Apple", "iPhone 12", "iPhone 12 back camera 4.2mm f/1.6", 4.2, 4.2, 6.2, true},
    {"SONY", "ILCE-7M3", "FE 70-200mm F4 G OSS", 70, 200, 1.0, true},
    {"OLYMPUS CORPORATION", "E-M5", "", 12, 40, 2.0, false},
    // Markup in a make, model and lens must show as text wherever it appears.
    {"ACME <i>Optics</i> & Sons", "Q'1 <script>fail()</script>", "\"Zoom\" <b>9-90</b>", 9, 90, 3.0, false},
};

// Third-stop values as cameras store them.
const double kApertures[] = {1.4, 1.6, 1.8, 2, 2.2, 2.5, 2.8, 3.2, 3.5, 4, 4.5, 5, 5.6, 6.3, 7.1, 8, 9, 10, 11, 13, 16};
const int kTimes[] = {4000, 2000, 1000, 500, 250, 200, 160, 125, 100, 80, 60, 50, 40, 30, 15, 8, 4};  // 1/x s
const int kIsos[] = {100, 100, 100, 200, 200, 400, 800, 1600, 3200, 6400};
const int kBiasThirds[] = {0, 0, 0, 0, -1, -2, 1, 2, -3};

// Degrees, minutes and hundredths of seconds, as GPS tags store them.
Bytes Dms(const Ifd& ifd, double degrees) {
  degrees = std::abs(degrees);
  const uint32_t d = static_cast<uint32_t>(degrees);
  const double m = (degrees - d) * 60;
  const uint32_t mi = static_cast<uint32_t>(m);
  const uint32_t s = static_cast<uint32_t>((m - mi) * 60 * 100);
  return Rationals(ifd, {{d, 1}, {mi, 1}, {s, 100}});
}

void Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DIR COUNT [SEED]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const long count = std::atol(argv[2]);
  std::mt19937 random(argc > 3 ? static_cast<unsigned>(std::atol(argv[3])) : 1u);
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };

  // A few distinct thumbnails (each camera's own scene size), encoded once.
  std::vector<Bytes> thumbnails;
  for (size_t i = 0; i < sizeof kCameras / sizeof kCameras[0]; ++i) {
    std::vector<uint8_t> rgb = RenderSampleScene(160, 120);
    for (size_t p = 0; p < rgb.size(); p += 3) std::rotate(rgb.begin() + p, rgb.begin() + p + static_cast<long>(i % 3), rgb.begin() + p + 3);
    if (i >= 3)
      for (uint8_t& v : rgb) v = static_cast<uint8_t>(255 - v);
    thumbnails.push_back(DropApp0(EncodeRgb(rgb, 160, 120, 70)));
  }

  for (long n = 0; n < count; ++n) {
    const std::filesystem::path dir = root / ("d" + std::to_string(10000 + n / 500).substr(1));
    if (n % 500 == 0) std::filesystem::create_directories(dir);
    char name[32];
    std::snprintf(name, sizeof name, "p%06ld.jpg", n);
    const std::filesystem::path path = dir / name;

    const size_t kind = pick(100);
    if (kind < 3) {  // a JPEG file without Exif data
      Write(path, JpegBuilder().Jfif().Body().bytes());
      continue;
    }
    const size_t c = pick(sizeof kCameras / sizeof kCameras[0]);
    const Camera& cam = kCameras[c];
    TiffBuilder tiff(n % 7 == 0 ? Order::kBig : Order::kLittle);
    CameraFields f;
    f.make = cam.make;
    f.model = cam.model;
    char date[32];
    std::snprintf(date, sizeof date, "%04zu:%02zu:%02zu %02zu:%02zu:%02zu", 2015 + pick(10), 1 + pick(12), 1 + pick(28),
                  pick(24), pick(60), pick(60));
    f.dateTaken = date;
    f.flash = pick(4) == 0 ? 1 : 0;
    const int time = kTimes[pick(sizeof kTimes / sizeof kTimes[0])];
    f.exposureNum = 1, f.exposureDen = static_cast<uint32_t>(time);
    const double aperture = kApertures[pick(sizeof kApertures / sizeof kApertures[0])];
    f.fNumberNum = static_cast<uint32_t>(aperture * 10 + 0.5), f.fNumberDen = 10;
    const int bias = kBiasThirds[pick(sizeof kBiasThirds / sizeof kBiasThirds[0])];
    f.biasNum = bias, f.biasDen = 3;
    const double focal = cam.focalMin + (cam.focalMax - cam.focalMin) * pick(1000) / 999.0;
    f.focalNum = static_cast<uint32_t>(focal * 10 + 0.5), f.focalDen = 10;
    AddCameraFields(tiff, f);
    Ifd& exif = tiff.exif();
    exif.Short(34855, static_cast<uint16_t>(kIsos[pick(sizeof kIsos / sizeof kIsos[0])]));
    if (cam.focal35Tag) exif.Short(41989, static_cast<uint16_t>(focal * cam.crop + 0.5));
    if (*cam.lens) exif.Ascii(42036, cam.lens);
    if (pick(3) == 0) {  // a GPS position in or around one of a few cities
      static const double kPlaces[][2] = {{48.14, 11.58}, {48.21, 16.37}, {50.08, 14.44}, {47.38, 8.54}, {-33.87, 151.21}};
      const double* place = kPlaces[pick(pick(10) == 0 ? 5 : 4)];
      const double spread = pick(4) == 0 ? 0.5 : 0.05;
      Ifd& gps = tiff.gps();
      const double lat = place[0] + (static_cast<double>(pick(2001)) - 1000) / 1000 * spread;
      const double lon = place[1] + (static_cast<double>(pick(2001)) - 1000) / 1000 * spread;
      gps.Data(0, kByte, 4, {2, 3, 0, 0})
          .Ascii(1, lat < 0 ? "S" : "N")
          .Data(2, kRational, 3, Dms(gps, lat))
          .Ascii(3, lon < 0 ? "W" : "E")
          .Data(4, kRational, 3, Dms(gps, lon));
    }
    for (Ifd* ifd : {&tiff.ifd0(), &tiff.exif(), &tiff.gps()})
      std::sort(ifd->entries().begin(), ifd->entries().end(),
                [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (kind >= 15) tiff.Thumbnail(thumbnails[c]);
    Bytes jpeg = ExifJpeg(tiff.Build());
    // Cut short inside IFD0 (the Exif block starts right after the 2-byte
    // start-of-image marker; IFD0's entries start 22 bytes in), so that the
    // file cannot be read at all: a damaged directory after IFD0 would only
    // end the reading there.
    if (kind < 5) jpeg.resize(std::min<size_t>(jpeg.size(), 30));
    Write(path, jpeg);
  }
  return 0;
}
