// The project's sample image: a real, decodable JPEG laid out as a camera
// writes it, carrying every Exif field the library reads, a DCF thumbnail
// and a FlashPix sound clip. Used by tests, fuzz seeds, the benchmark corpus
// and the host's sample command; the options give the variants.
#ifndef TSK_BUILDER_SAMPLE_H
#define TSK_BUILDER_SAMPLE_H

#include <cstdint>
#include <vector>

#include "builder/tiff_builder.h"
#include "builder/wave.h"

namespace tsk::build {

struct SampleOptions {
  Order order = Order::kLittle;  // of the TIFF block
  int width = 320, height = 240;  // of the picture; stored as PixelX/YDimension
  bool dimensionsAsShort = false;  // PixelX/YDimension as SHORT instead of LONG
  bool exifIfd = true;    // the Exif sub-directory (date taken, exposure, flash, ...)
  bool gpsIfd = true;     // a GPS sub-directory
  bool thumbnail = true;  // IFD1 with a 160x120 JPEG thumbnail
  bool clip = true;       // FlashPix APP2 segments with a WAVE sound clip
  bool jfif = false;      // keep the encoder's JFIF APP0 (then first, before the Exif APP1)
  CameraFields fields;    // width, height and dimensionsAsShort are taken from above
  WaveOptions wave;       // the clip; at most kSingleSegmentClip bytes keeps it in one segment
};

// The sample and the parts that went into it.
struct Sample {
  Bytes jpeg;
  Bytes thumbnail;  // the JPEG stored in IFD1 (empty without one)
  Bytes wave;       // the RIFF file stored in the clip (empty without one)
};

// Segment order: SOI, [JFIF APP0], Exif APP1, FlashPix APP2 segments, then
// the encoded picture's tables, frame, scan and EOI. The Exif APP1 comes
// before every APP2 segment because the TIFF block is looked for in the
// first APP1/APP2 segment. Throws std::length_error when the Exif block
// does not fit one segment (under 64 KiB).
Sample BuildSample(const SampleOptions& options = {});
Bytes MakeSampleJpeg(const SampleOptions& options = {});

// The sample's picture (a landscape: sky, sun, hills, furrowed fields) as
// packed RGB, drawn at any size from the same scene.
std::vector<uint8_t> RenderSampleScene(int width, int height);

}  // namespace tsk::build

#endif  // TSK_BUILDER_SAMPLE_H
