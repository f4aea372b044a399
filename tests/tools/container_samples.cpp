// Writes one camera TIFF block, in both byte orders, in every container the
// library reads and in the layouts writers use, for the comparisons with
// exiftool (tests/tools/container_files.py --builder):
//
//   tessark_container_samples DIR
//
// For each order it writes DIR/block.ORDER.jpg (the block in a JPEG's Exif
// segment) and DIR/NAME.ORDER.EXT for every other layout, and prints one
// line per file: the JPEG's path, a tab, the file's path (the JPEG's own
// line pairs it with itself).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"

namespace {

using namespace tsk::build;

// Camera fields, orientation, GPS, Interop and an IFD1 JPEG thumbnail.
Bytes CameraBlock(Order order) {
  TiffBuilder tiff(order);
  AddCameraFields(tiff, CameraFields());
  tiff.ifd0().Short(274, 6);
  tiff.gps().Data(1, kAscii, 2, {'N', 0});
  tiff.gps().Data(2, kRational, 3, Rationals(tiff.gps(), {{48, 1}, {51, 1}, {2412, 100}}));
  tiff.gps().Data(3, kAscii, 2, {'W', 0});
  tiff.gps().Data(4, kRational, 3, Rationals(tiff.gps(), {{2, 1}, {21, 1}, {750, 100}}));
  tiff.interop().Data(1, kAscii, 4, {'R', '9', '8', 0});
  tiff.Thumbnail(EncodeTestImage(16, 16));
  return tiff.Build();
}

HeifOptions Heif(void (*set)(HeifOptions&)) {
  HeifOptions o;
  set(o);
  return o;
}

struct Layout {
  const char* name;  // file name: NAME.ORDER.EXT
  const char* ext;
  Bytes (*wrap)(const Bytes& block);
};

const Layout kLayouts[] = {
    {"tiff", "tif", [](const Bytes& b) { return b; }},
    {"orf", "orf", [](const Bytes& b) { return WithTiffMagic(b, b[0] == 'I' ? "IIRO" : "MMOR"); }},
    {"heif-iloc0", "heic", [](const Bytes& b) { return HeifWithExif(b); }},
    {"heif-iloc1-base", "heic",
     [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.ilocVersion = 1, o.baseOffset = true; })); }},
    {"heif-iloc1-idat", "heic",
     [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.ilocVersion = 1, o.inIdat = true; })); }},
    {"heif-iloc2-infe3", "heic",
     [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.ilocVersion = 2, o.infeVersion = 3; })); }},
    {"heif-two-extents", "heic",
     [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.ilocVersion = 1, o.extents = 2; })); }},
    {"heif-large-mdat", "heic",
     [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.largeMdat = true, o.metaFirst = true; })); }},
    {"avif", "avif", [](const Bytes& b) { return HeifWithExif(b, Heif([](HeifOptions& o) { o.brand = "avif"; })); }},
    {"png-exif", "png", [](const Bytes& b) { return PngWithExif(b, PngForm::kExif); }},
    {"png-exif-late", "png", [](const Bytes& b) { return PngWithExif(b, PngForm::kExif, true); }},
    {"png-text", "png", [](const Bytes& b) { return PngWithExif(b, PngForm::kText); }},
    {"png-ztxt", "png", [](const Bytes& b) { return PngWithExif(b, PngForm::kZtxt); }},
    {"png-itxt", "png", [](const Bytes& b) { return PngWithExif(b, PngForm::kItxt); }},
    {"webp", "webp", [](const Bytes& b) { return WebpWithExif(b); }},
    {"webp-signature", "webp", [](const Bytes& b) { return WebpWithExif(b, true); }},
};

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessark_container_samples DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir);
  for (Order order : {Order::kLittle, Order::kBig}) {
    const char* o = order == Order::kLittle ? "II" : "MM";
    const Bytes block = CameraBlock(order);
    const std::string jpeg = dir + "/block." + o + ".jpg";
    if (!Write(jpeg, ExifJpeg(block))) return 1;
    std::printf("%s\t%s\n", jpeg.c_str(), jpeg.c_str());
    for (const Layout& l : kLayouts) {
      const std::string path = dir + "/" + l.name + "." + o + "." + l.ext;
      if (!Write(path, l.wrap(block))) return 1;
      std::printf("%s\t%s\n", jpeg.c_str(), path.c_str());
    }
  }
  return 0;
}
