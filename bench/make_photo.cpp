// Writes a camera-like photo for the transform benchmark: W x H pixels
// (default 6000 x 4000, 24 megapixels) of textured content encoded at
// quality 92, 4:2:0, with an Exif block carrying an Orientation, the pixel
// size and a 160 x 120 thumbnail.
//
//   tessark_bench_photo OUT [WIDTH HEIGHT [ORIENTATION]]
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tessark_bench_photo OUT [WIDTH HEIGHT [ORIENTATION]]\n");
    return 2;
  }
  const int w = argc > 3 ? std::atoi(argv[2]) : 6000, h = argc > 3 ? std::atoi(argv[3]) : 4000;
  const int orientation = argc > 4 ? std::atoi(argv[4]) : 6;
  // Gradients with noise: compresses about as a real photo does.
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      const int n = int(random() % 24);
      p[0] = uint8_t((x * 255 / w + n) & 255);
      p[1] = uint8_t((y * 255 / h + n) & 255);
      p[2] = uint8_t(((x ^ y) / 16 * 7 + n) & 255);
    }
  namespace b = tsk::build;
  b::TiffBuilder tiff;
  b::CameraFields fields;
  fields.width = uint32_t(w);
  fields.height = uint32_t(h);
  b::AddCameraFields(tiff, fields);
  tiff.ifd0().Short(274, uint16_t(orientation));
  tiff.Thumbnail(b::EncodeTestImage(160, 120));
  const b::Bytes jpeg = b::InsertAfterSoi(b::DropApp0(b::EncodeRgb(rgb, w, h, 92)), b::ExifSegment(tiff.Build()));
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size() || std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
