// The sample image read back by outside readers (exiv2, exiftool), by
// TurboJPEG and by the library: fields, thumbnail and sound clip.
#include <turbojpeg.h>

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "builder/sample.h"
#include "support/corpus.h"
#include "support/exif_fixture.h"

namespace tsk::test {
namespace {

using build::Order;
using build::SampleOptions;

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// exiv2's raw values by key.
std::map<std::string, std::string> Exiv2Values(const std::string& path) {
  // The command's stderr is merged into its output, so a warning would land in the map too, under
  // its first word, and a key printed twice keeps the last value.
  std::map<std::string, std::string> values;
  std::istringstream lines(RunCommand("exiv2 -Pkv " + ShellQuote(path) + " 2>&1"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t gap = line.find(' ');
    if (gap == std::string::npos) continue;
    // Only the run of blanks after the key is skipped; later ones belong to the value, as in "48/1
    // 8/1 3456/100".
    const size_t value = line.find_first_not_of(' ', gap);
    values[line.substr(0, gap)] = value == std::string::npos ? "" : line.substr(value);
  }
  return values;
}

// The width and height TurboJPEG decodes, or {0, 0}.
std::pair<int, int> Decode(const Bytes& jpeg) {
  // The header is read first because the buffer size depends on it. The result stays {0, 0} unless
  // both the header and the pixels decode.
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, colour = 0;
  std::pair<int, int> size{0, 0};
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &colour) == 0) {
    // The cast makes the product a size_t. Three bytes per pixel match TJPF_RGB, and the pitch of
    // 0 below means rows without padding.
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) == 0) size = {w, h};
  }
  tjDestroy(tj);
  return size;
}

// Reads n bytes at the given offset, lowest byte first: 0x2C 0x01 gives 300. n may be at most 4,
// and the caller must have checked that the bytes exist.
uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= uint32_t(b[at + i]) << (8 * i);
  return v;
}

// A PCM WAVE file as a player reads it: RIFF size = file size - 8, "WAVE",
// a "fmt " chunk whose byte rate and block alignment agree with its channel
// count, rate and sample size, and a "data" chunk of whole frames that
// reaches the end of the file.
::testing::AssertionResult IsPcmWave(const Bytes& f) {
  auto fail = [](const char* why) { return ::testing::AssertionFailure() << why; };
  // 44 is the 12-byte RIFF header, a 24-byte fmt chunk and an 8-byte data header. The check comes
  // first so that the fixed offsets below are in range.
  if (f.size() < 44 || Bytes(f.begin(), f.begin() + 4) != Bytes{'R', 'I', 'F', 'F'}) return fail("no RIFF tag");
  // Adding 8ull makes the sum 64 bits wide, so a stored size near the 32-bit limit cannot wrap
  // round.
  if (Le(f, 4, 4) + 8ull != f.size()) return fail("RIFF size is not the file size - 8");
  if (Bytes(f.begin() + 8, f.begin() + 12) != Bytes{'W', 'A', 'V', 'E'}) return fail("not WAVE");
  uint32_t channels = 0, rate = 0, byteRate = 0, align = 0, bits = 0, data = 0;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    const std::string id(f.begin() + at, f.begin() + at + 4);
    const uint32_t size = Le(f, at + 4, 4);
    // The loop condition keeps the subtraction from going below zero, and comparing this way
    // avoids adding an untested size to the offset.
    if (size > f.size() - at - 8) return fail("chunk runs past the end");
    if (id == "fmt ") {
      if (size < 16 || Le(f, at + 8, 2) != 1) return fail("not a PCM fmt chunk");
      channels = Le(f, at + 10, 2), rate = Le(f, at + 12, 4), byteRate = Le(f, at + 16, 4);
      align = Le(f, at + 20, 2), bits = Le(f, at + 22, 2);
      fmt = true;
    } else if (id == "data") {
      if (!fmt) return fail("data before fmt");
      if (at + 8 + size != f.size()) return fail("data does not reach the end");
      data = size;
    }
    // Chunks start at even offsets: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  if (!fmt || channels == 0 || (bits != 8 && bits != 16)) return fail("bad fmt chunk");
  // For example, 16-bit mono at 8000 Hz needs an alignment of 2 and a byte rate of 16000.
  if (align != channels * bits / 8 || byteRate != rate * align) return fail("inconsistent fmt chunk");
  // A file without a data chunk ends here, with data still 0. The checks above leave align at 1 or
  // more, so the remainder is defined.
  if (data == 0 || data % align != 0) return fail("no whole frames of data");
  return ::testing::AssertionSuccess();
}

SampleOptions BigEndianShortVariant() {
  SampleOptions o;
  o.order = Order::kBig;
  o.dimensionsAsShort = true;
  o.jfif = true;
  o.width = 200;
  o.height = 150;
  return o;
}

TEST(SampleImage, OutsideReadersSeeTheFieldsThumbnailAndClip) {
  if (!HaveProgram("exiv2") || !HaveProgram("exiftool")) GTEST_SKIP() << "exiv2 or exiftool not installed";
  for (const SampleOptions& o : {SampleOptions(), BigEndianShortVariant()}) {
    SCOPED_TRACE(OrderName(o.order));
    const build::Sample s = build::BuildSample(o);
    ExifFiles files;
    const std::string path = files.Write(s.jpeg);
    // Not const, because operator[] adds an empty string for a key that is absent; a missing field
    // then fails its comparison.
    auto v = Exiv2Values(path);
    EXPECT_EQ(v["Exif.Image.Make"], "ACME Optical");
    EXPECT_EQ(v["Exif.Image.Model"], "ACME X100");
    EXPECT_EQ(v["Exif.Photo.DateTimeOriginal"], "2024:06:15 14:30:45");
    EXPECT_EQ(v["Exif.Photo.Flash"], "1");
    EXPECT_EQ(v["Exif.Photo.ExposureTime"], "1/125");
    EXPECT_EQ(v["Exif.Photo.FNumber"], "28/10");
    // APEX values: a shutter speed of 7 is 1/128 s, the nearest whole step to 1/125, and an
    // aperture of 3 is f/2.83, close to 28/10.
    EXPECT_EQ(v["Exif.Photo.ShutterSpeedValue"], "7/1");
    EXPECT_EQ(v["Exif.Photo.ApertureValue"], "3/1");
    EXPECT_EQ(v["Exif.Photo.ExposureBiasValue"], "-2/3");
    EXPECT_EQ(v["Exif.Photo.FocalLength"], "60/10");
    EXPECT_EQ(v["Exif.Photo.PixelXDimension"], std::to_string(o.width));
    EXPECT_EQ(v["Exif.Photo.PixelYDimension"], std::to_string(o.height));
    EXPECT_EQ(v["Exif.GPSInfo.GPSLatitude"], "48/1 8/1 3456/100");
    EXPECT_EQ(v["Exif.Thumbnail.Compression"], "6");
    EXPECT_EQ(v["Exif.Thumbnail.JPEGInterchangeFormatLength"], std::to_string(s.thumbnail.size()));

    // With only the values printed, any warning would add to the single "OK" line and fail the
    // comparison.
    EXPECT_EQ(RunCommand("exiftool -validate -warning -s3 " + ShellQuote(path)), "OK\n");
    EXPECT_EQ(AsBytes(RunCommand("exiftool -b -ThumbnailImage " + ShellQuote(path))), s.thumbnail);
    EXPECT_EQ(AsBytes(RunCommand("exiftool -b -AudioStream " + ShellQuote(path))), s.wave);
  }
}

TEST(SampleImage, DecodesAndGivesBackItsThumbnailAndClip) {
  for (const SampleOptions& o : {SampleOptions(), BigEndianShortVariant()}) {
    SCOPED_TRACE(OrderName(o.order));
    const build::Sample s = build::BuildSample(o);
    ASSERT_LT(s.jpeg.size(), 2u + 0x10000u);  // and the Exif APP1 under 64 KiB, or the build throws
    EXPECT_EQ(Decode(s.jpeg), std::make_pair(o.width, o.height));
    ExifFiles files;
    // Declared after files, so it is destroyed before them.
    Handle h;
    ASSERT_EQ(h.Open(files.Write(s.jpeg)), 1);

    const std::string thumb = files.dir().File("thumb.jpg");
    ASSERT_EQ(tskExifGetDCFThumb(h.get(), thumb.c_str()), 1);
    EXPECT_EQ(ReadFile(thumb), s.thumbnail);
    EXPECT_EQ(Decode(ReadFile(thumb)), std::make_pair(160, 120));

    const std::string clip = files.dir().File("clip.wav");
    ASSERT_EQ(tskExifGetAudio(h.get(), clip.c_str()), 1);
    const Bytes wave = ReadFile(clip);
    // Checked apart from the equality below, which would also hold if the builder's own clip were
    // malformed.
    EXPECT_TRUE(IsPcmWave(wave));
    EXPECT_EQ(wave, s.wave);
  }
}

}  // namespace
}  // namespace tsk::test
