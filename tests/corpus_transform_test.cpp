// Transforms of real camera files, read back by exiftool and exiv2: rotate
// leaves the Exif values as they were but for the pixel size, which follows
// the picture; rotate --auto on each file given an Orientation turns the
// picture, its size tags and its thumbnail the way jpegtran turns them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_host.h"
#include "support/corpus.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using json = nlohmann::json;

// exiftool's numeric values of the Exif groups that a transform keeps
// (IFD1 aside: the rotated file's thumbnail is hidden).
// The first number of a value exiftool gives as a number or as a list of
// numbers ("78 0" for a size stored as two SHORTs).
long long First(const json& v) {
  if (v.is_number()) return v.get<long long>();
  return v.is_string() ? std::stoll(v.get<std::string>()) : -1;
}

json ExifValues(const std::string& path) {
  const json all = json::parse(RunCommand("exiftool -j -n -G1 -a " + ShellQuote(path) + " 2>/dev/null"))[0];
  json kept = json::object();
  for (const auto& [key, value] : all.items())
    for (const char* group : {"IFD0:", "ExifIFD:", "GPS:", "InteropIFD:"})
      if (key.rfind(group, 0) == 0) kept[key] = value;
  return kept;
}

TEST(CorpusTransform, RotateKeepsEveryExifValueButThePixelSize) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty() || !HaveProgram("exiftool") || !HaveProgram("exiv2")) GTEST_SKIP() << "no corpus or oracles";
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    WriteFile(src, ReadFile(file));
    Result r = host.Run({"rotate", src, dst, "90"});
    ASSERT_EQ(r.status, 0) << r.err;
    Header hd;
    ASSERT_TRUE(ReadHeader(ReadFile(dst), &hd));
    json before = ExifValues(src), after = ExifValues(dst);
    if (before.contains("ExifIFD:ExifImageWidth")) {
      EXPECT_EQ(First(after["ExifIFD:ExifImageWidth"]), hd.w);
      EXPECT_EQ(First(after["ExifIFD:ExifImageHeight"]), hd.h);
      const std::string exiv2 = RunCommand("exiv2 -Pv -K Exif.Photo.PixelXDimension -K Exif.Photo.PixelYDimension " +
                                           ShellQuote(dst) + " 2>/dev/null");
      std::istringstream in(exiv2);
      int x = -1, y = -1;
      in >> x;
      in.ignore(1000, '\n');
      in >> y;
      EXPECT_EQ(x, hd.w) << exiv2;
      EXPECT_EQ(y, hd.h) << exiv2;
    }
    for (json* j : {&before, &after}) {
      j->erase("ExifIFD:ExifImageWidth");
      j->erase("ExifIFD:ExifImageHeight");
    }
    EXPECT_EQ(after, before);
  }
}

TEST(CorpusTransform, AutoTurnsPictureSizeAndThumbnailAsJpegtranDoes) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty() || !HaveProgram("exiftool") || !HaveProgram("jpegtran")) GTEST_SKIP() << "no corpus or oracles";
  constexpr Op kUpright[9] = {Op::kHFlip, Op::kHFlip, Op::kHFlip,      Op::kRot180, Op::kVFlip,
                              Op::kTranspose, Op::kRot90, Op::kTransverse, Op::kRot270};
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  const std::string thumbIn = host.dir().File("thumb-in.jpg"), jt = host.dir().File("jt.jpg");
  int i = 0;
  for (const std::string& file : files) {
    // Each file with one of the seven Orientations that turn it, in turn.
    const int o = 2 + i++ % 7;
    SCOPED_TRACE(file + ", Orientation " + std::to_string(o));
    WriteFile(src, ReadFile(file));
    int status = -1;
    RunCommand("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(o) + " " + ShellQuote(src), &status);
    if (status != 0) continue;  // a file exiftool will not write
    const std::string thumb = RunCommand("exiftool -b -IFD1:ThumbnailImage " + ShellQuote(src) + " 2>/dev/null");
    Result r = host.Run({"rotate", "--auto", src, "-o", dst});
    ASSERT_EQ(r.status, 0) << r.err;
    const Op op = kUpright[o];
    const Pixels mine = DecodePixels(ReadFile(dst)), theirs = JpegtranPixels(op, src, jt);
    EXPECT_TRUE(SamePixels(mine, theirs)) << "pixels differ from jpegtran " << JpegtranArgs(op);
    const json after = json::parse(RunCommand("exiftool -j -n -G1 " + ShellQuote(dst) + " 2>/dev/null"))[0];
    EXPECT_EQ(after.value("IFD0:Orientation", 1), 1);
    if (after.contains("ExifIFD:ExifImageWidth")) {
      EXPECT_EQ(First(after["ExifIFD:ExifImageWidth"]), mine.w);
      EXPECT_EQ(First(after["ExifIFD:ExifImageHeight"]), mine.h);
    }
    if (thumb.empty() || !DecodePixels(Bytes(thumb.begin(), thumb.end())).ok) continue;
    const std::string turned = RunCommand("exiftool -b -IFD1:ThumbnailImage " + ShellQuote(dst) + " 2>/dev/null");
    ASSERT_FALSE(turned.empty()) << "the thumbnail stays visible";
    WriteFile(thumbIn, Bytes(thumb.begin(), thumb.end()));
    // The thumbnail keeps its whole view at its turned size: moved as
    // jpegtran moves it where it is whole blocks in the directions the turn
    // trims, else encoded again from its turned pixels.
    const Pixels t = DecodePixels(Bytes(turned.begin(), turned.end())), want = JpegtranPixels(op, thumbIn, jt);
    const Pixels whole = TurnedPixels(DecodePixels(Bytes(thumb.begin(), thumb.end())), op);
    if (want.w == whole.w && want.h == whole.h)
      EXPECT_TRUE(SamePixels(t, want)) << "thumbnail differs from jpegtran " << JpegtranArgs(op);
    else
      EXPECT_TRUE(ClosePixels(t, whole, 128, 10)) << "thumbnail differs from its turned pixels";
  }
}

// rotate --auto beside the peers that turn photos upright in place, jhead
// -autorot (through jpegtran -trim) and exiftran -ai: the picture's pixels
// are jhead's, and the thumbnail keeps its whole view at its turned size
// where the peers crop it to whole blocks.
TEST(CorpusTransform, AutoBesideJheadGivesItsPixelsAndAWholeThumbnail) {
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty() || !HaveProgram("exiftool") || !HaveProgram("jhead") || !HaveProgram("jpegtran"))
    GTEST_SKIP() << "no corpus, exiftool or jhead";
  Host host;
  const std::string ours = host.dir().File("ours.jpg"), theirs = host.dir().File("theirs.jpg");
  int i = 0, compared = 0, thumbnails = 0;
  for (const std::string& file : files) {
    const int o = 2 + i++ % 7;
    SCOPED_TRACE(file + ", Orientation " + std::to_string(o));
    WriteFile(ours, ReadFile(file));
    int status = -1;
    RunCommand("exiftool -q -q -overwrite_original -n -Orientation=" + std::to_string(o) + " " + ShellQuote(ours),
               &status);
    if (status != 0) continue;  // a file exiftool will not write
    WriteFile(theirs, ReadFile(ours));
    const std::string thumb = RunCommand("exiftool -b -IFD1:ThumbnailImage " + ShellQuote(ours) + " 2>/dev/null");
    RunCommand("jhead -q -autorot " + ShellQuote(theirs) + " >/dev/null 2>&1", &status);
    Result r = host.Run({"rotate", "--auto", ours});
    ASSERT_EQ(r.status, 0) << r.err;
    const Pixels mine = DecodePixels(ReadFile(ours)), peer = DecodePixels(ReadFile(theirs));
    // A file jhead leaves as it was (it turns none it cannot read) is not
    // compared.
    const std::string peerOrientation =
        RunCommand("exiftool -s3 -n -IFD0:Orientation " + ShellQuote(theirs) + " 2>/dev/null");
    if (status == 0 && peer.ok && (peerOrientation.empty() || peerOrientation == "1\n")) {
      EXPECT_TRUE(SamePixels(mine, peer)) << "pixels differ from jhead -autorot";
      ++compared;
    }
    if (thumb.empty() || !DecodePixels(Bytes(thumb.begin(), thumb.end())).ok) continue;
    const Pixels before = TurnedPixels(DecodePixels(Bytes(thumb.begin(), thumb.end())), ShowStepOf(o));
    const std::string turned = RunCommand("exiftool -b -IFD1:ThumbnailImage " + ShellQuote(ours) + " 2>/dev/null");
    const Pixels after = DecodePixels(Bytes(turned.begin(), turned.end()));
    EXPECT_EQ(after.w, before.w) << "the thumbnail keeps its whole width";
    EXPECT_EQ(after.h, before.h) << "the thumbnail keeps its whole height";
    ++thumbnails;
  }
  EXPECT_GT(compared, 0);
  EXPECT_GT(thumbnails, 0);
}

}  // namespace
}  // namespace tsk::test
