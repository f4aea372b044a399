// What real files hold, read as they hold it: one row per way a camera or
// converter stores a value that a plain reading gets wrong. Each row is a
// built file and what the library's exports and the host's JSON give for
// it: a sound clip over several segments, a thumbnail pointer at bytes that
// are no JPEG data, rational fields at other types, a lone pixel dimension.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/flashpix_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "tessark/extra.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::TiffBuilder;
using json = nlohmann::ordered_json;

// A RIFF file of n bytes: tag, size n - 8, a pattern.
Bytes Riff(size_t n) {
  Bytes b = {'R', 'I', 'F', 'F'};
  // The size goes in least significant byte first and leaves out the 8 bytes of tag and size. For
  // n = 2500 it is 2492, stored as BC 09 00 00. An n below 8 would wrap round.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t((n - 8) >> (8 * i)));
  // i * 7 alone repeats every 256 bytes. The i / 253 term shifts the pattern as it goes on, so a
  // piece lost, doubled or out of place shows in a comparison.
  for (size_t i = 8; i < n; ++i) b.push_back(uint8_t(i * 7 + i / 253));
  return b;
}

// Copies the value's bytes as they lie in memory, so T must be a plain number type and the TIFF
// block that takes the bytes must be little-endian too.
template <typename T>
Bytes LittleEndian(T v) {
  Bytes b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);  // the test machines are little-endian
  return b;
}

Bytes WithClip(const Bytes& app2) {
  TiffBuilder t;
  build::AddCameraFields(t, build::CameraFields());
  return build::JpegBuilder().Exif(t.Build()).Add(app2).Body().bytes();
}

// An Exif JPEG whose Exif directory holds what add puts there.
Bytes WithExif(const std::function<void(build::Ifd&)>& add) {
  TiffBuilder t;
  t.ifd0().Ascii(271, "Maker").Ascii(272, "Model");
  add(t.exif());
  return build::ExifJpeg(t.Build());
}

std::string Text(void* h, unsigned id) {
  CString s;
  if (!tskExifGetDataString(h, id, s)) return "<none>";
  return s.str();
}

struct Row {
  const char* name;
  Bytes file;
  // Checks the file at path, open (and loaded) in handle, with the host's
  // JSON.
  std::function<void(const std::string& path, Handle& handle, const json& j, const ExifFiles& files)> check;
};

// Each row's file is built once, up front. The loop then writes it out, takes the host's JSON for
// it, opens it in this process and hands both to the row's check. The checks capture locals by
// reference, so they may run only while this function does.
TEST(StoredValues, EachFaultOfARealFile) {
  const Bytes riff = Riff(2500);
  build::ClipOptions three;
  three.maxSegmentData = 1000;  // 28 + 2500 bytes of stream: three segments
  build::ClipLayout layout;
  const Bytes threeSegments = build::FlashPixClip(riff, three, &layout);
  // If the builder made fewer segments, the rows below would pass without testing that segments
  // are joined.
  ASSERT_EQ(layout.audioSegments, 3);
  build::ClipOptions cut = three;
  // The header now says 2493 where Riff wrote 2492, so the clip claims 2501 bytes and the segments
  // hold 2500.
  cut.riffSize = uint32_t(riff.size() - 8 + 1);  // one byte more than the stream holds

  TiffBuilder notJpeg;
  build::AddCameraFields(notJpeg, build::CameraFields());
  notJpeg.Thumbnail(Bytes{'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});

  const Row rows[] = {
      {"a sound clip over three APP2 segments is its RIFF file", WithClip(threeSegments),
       [&](const std::string&, Handle& handle, const json&, const ExifFiles& files) {
         void* h = handle.get();
         const std::string out = files.dir().File("clip.wav");
         ASSERT_EQ(tskExifGetAudio(h, out.c_str()), 1);
         // The whole file is compared: the 28 stream bytes that are not part of the RIFF data must
         // not appear in it.
         EXPECT_EQ(ReadFile(out), riff);
       }},
      {"a sound clip whose segments end before its RIFF size is refused", WithClip(build::FlashPixClip(riff, cut)),
       [&](const std::string&, Handle& handle, const json&, const ExifFiles& files) {
         void* h = handle.get();
         const std::string out = files.dir().File("clip.wav");
         ErrorCapture errors;
         EXPECT_EQ(tskExifGetAudio(h, out.c_str()), 0);
         EXPECT_EQ(errors.LastMessage(), "the sound clip ends before the size its RIFF header gives");
         EXPECT_FALSE(FileExists(out));
       }},
      {"tskExifGetAudio without a path tells whether the clip is there", WithClip(threeSegments),
       [&](const std::string&, Handle& handle, const json&, const ExifFiles&) {
         void* h = handle.get();
         ErrorCapture errors;
         EXPECT_EQ(tskExifGetAudio(h, nullptr), 1);
         EXPECT_EQ(errors.Count(), 0u);
       }},
      {"a thumbnail pointer at bytes that are no JPEG data offers none", build::ExifJpeg(notJpeg.Build()),
       [&](const std::string& path, Handle& handle, const json& j, const ExifFiles& files) {
         void* h = handle.get();
         const std::string out = files.dir().File("thumb.jpg");
         ErrorCapture errors;
         EXPECT_EQ(tskExifHasDCFThumb(h), 0);
         EXPECT_EQ(tskExifGetDCFThumb(h, out.c_str()), 0);
         // A thumbnail that cannot be offered counts as absent, not as an error.
         EXPECT_EQ(errors.Count(), 0u);
         EXPECT_FALSE(FileExists(out));
         EXPECT_EQ(j["thumbnail"], false);
         // Hiding and showing the pointer still works on such a file.
         handle.Release();
         // The handle had to be released first, as a file open for reading is refused as busy. The
         // same goes for the handle named hidden before the second call.
         EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);
         Handle hidden;
         ASSERT_EQ(hidden.Open(path), 1);
         // After hiding, the entry is found in IFD1 under tag 10; after showing, it is back under
         // 513, the thumbnail's offset.
         EXPECT_EQ(tskExifGetTagInfo(hidden.get(), TSK_DIR_IFD1, 10, nullptr, nullptr), 1);
         hidden.Release();
         EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 1), 1);
         Handle shown;
         ASSERT_EQ(shown.Open(path), 1);
         EXPECT_EQ(tskExifGetTagInfo(shown.get(), TSK_DIR_IFD1, 513, nullptr, nullptr), 1);
       }},
      {"an SRATIONAL ShutterSpeedValue of -1/1 is [-1, 1]", WithExif([](build::Ifd& e) { e.SRational(37377, -1, 1); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         // Read as unsigned, the numerator would be 4294967295.
         EXPECT_EQ(j["shutter_speed"], json::array({-1, 1}));
         EXPECT_EQ(Text(h, EXIFSTR_SHUTTER_SPEED), "-1.0 ");
       }},
      {"a DOUBLE FNumber reads f/5.6", WithExif([](build::Ifd& e) { e.Data(33437, build::kDouble, 1, LittleEndian(5.6)); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         // The double becomes a fraction in lowest terms: 5.6 is 28/5, not 56/10.
         EXPECT_EQ(j["f_number"], json::array({28, 5}));
         EXPECT_EQ(Text(h, EXIFSTR_FNUMBER), "f/5.6");
       }},
      {"a DOUBLE FocalLength reads 90 mm", WithExif([](build::Ifd& e) { e.Data(37386, build::kDouble, 1, LittleEndian(90.0)); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         EXPECT_EQ(j["focal_length"], json::array({90, 1}));
         EXPECT_EQ(Text(h, EXIFSTR_FOCAL_LENGTH), "90.0mm");
       }},
      {"a SHORT FocalLength reads 90 mm", WithExif([](build::Ifd& e) { e.Short(37386, 90); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         EXPECT_EQ(j["focal_length"], json::array({90, 1}));
         EXPECT_EQ(Text(h, EXIFSTR_FOCAL_LENGTH), "90.0mm");
       }},
      {"a FLOAT ExposureTime reads 1/60 s", WithExif([](build::Ifd& e) { e.Data(33434, build::kFloat, 1, LittleEndian(1.0f / 60)); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         // 1.0f / 60 is not exactly 1/60, so the reading has to settle on the simple fraction
         // nearby.
         EXPECT_EQ(j["exposure_time"], json::array({1, 60}));
         EXPECT_EQ(Text(h, EXIFSTR_EXPOSURE_TIME), "1/60 秒");
       }},
      {"an ExposureBiasValue of four SHORTs reads its first", WithExif([](build::Ifd& e) {
         // The values are 2, 3, 0 and 1, low byte first. Their 8 bytes are as long as one
         // rational, and read as such they would give 196610/65536, about 3.0 instead of 2.
         e.Data(37380, build::kShort, 4, {2, 0, 3, 0, 0, 0, 1, 0});
       }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         EXPECT_EQ(j["exposure_bias"], 2);
         EXPECT_EQ(Text(h, EXIFSTR_EXPOSURE_BIAS), "+2.0 EV");
       }},
      {"an unsigned ExposureTime past 2^31 is never negative",
       WithExif([](build::Ifd& e) { e.Rational(33434, 3000000000u, 1000000000u); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         // The pair stays as stored, not reduced to 3/1. Through a signed 32-bit integer the
         // numerator would turn into -1294967296.
         EXPECT_EQ(j["exposure_time"], json::array({3000000000u, 1000000000u}));
         EXPECT_EQ(Text(h, EXIFSTR_EXPOSURE_TIME), "3.0 秒");
       }},
      {"a height without a width is given", WithExif([](build::Ifd& e) { e.Long(40963, 480); }),
       [&](const std::string&, Handle& handle, const json& j, const ExifFiles&) {
         void* h = handle.get();
         // j is const, so operator[] cannot add a missing key: the host must write "width" as
         // null, not leave it out.
         EXPECT_EQ(j["width"], nullptr);
         EXPECT_EQ(j["height"], 480);
         CSize size(0, 0);
         EXPECT_EQ(tskExifGetValidImgDimension(h, size), 0) << "the export keeps its rule";
       }},
  };
  Host host;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Made anew for each row, since two rows use the name clip.wav and the second expects no such
    // file.
    ExifFiles files;
    const std::string path = files.Write(row.file);
    const Result r = host.Run({"info", "--json", path});
    const std::vector<json> lines = Lines(r.out);
    // A failed ASSERT here ends the whole test, while one inside a check only leaves that check
    // and the loop goes on.
    ASSERT_EQ(lines.size(), 1u);
    Handle handle;
    ASSERT_EQ(handle.Open(path), 1);
    row.check(path, handle, lines[0], files);
  }
}

}  // namespace
}  // namespace tsk::test
