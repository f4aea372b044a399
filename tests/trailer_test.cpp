// What follows the image and the other pictures of a file: transforms carry
// the bytes after the end-of-image marker, turn the previews that an MPF
// index lists there with the picture and point the index at where they are
// now, and turn the thumbnail of a JFXX segment.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/jpeg_builder.h"
#include "support/corpus.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

// With the default TSK_COPY_ALL, the bytes after the picture and the MPF index are carried over.
// The tests of the narrower modes pass their own value.
TSK_TRANSFORM How(Op op, int copy = TSK_COPY_ALL) {
  TSK_TRANSFORM how = {};
  how.operation = int(op) + 1;  // TSK_XFORM_HFLIP .. TSK_XFORM_TRANSVERSE
  how.copy = copy;
  return how;
}

// The MP Entry list of a file's MPF segment, read independently of the
// library: {size, absolute offset in the file} per image.
struct Listed {
  // Length in bytes as the index states it, not measured from the file, so the tests can check it
  // against the actual markers.
  uint32_t size;
  // Stays 0 for an entry whose stored offset is 0, which is how the index marks the image that
  // begins the file.
  size_t at;
};
// Walks the header segments from just after the start-of-image marker and stops at the start of
// scan (0xDA), so an index is found only ahead of the picture data. The result is empty when no
// MPF segment is met, which the tests use to tell that a file has no index.
std::vector<Listed> MpIndexOf(const Bytes& jpeg) {
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA;) {
    const size_t len = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xE2 && std::memcmp(&jpeg[i + 4], "MPF", 4) == 0) {
      // Offsets inside the segment count from this byte-order mark, not from the start of the
      // segment or of the file.
      const uint8_t* t = &jpeg[i + build::kMpfHeaderOffset];
      const bool big = t[0] == 'M';
      auto u16 = [&](size_t o) { return big ? t[o] << 8 | t[o + 1] : t[o] | t[o + 1] << 8; };
      // Joins two 16-bit reads in the order the mark calls for: bytes 00 00 01 02 give 258 when
      // big-endian.
      auto u32 = [&](size_t o) { return uint32_t(big ? u16(o) << 16 | u16(o + 2) : u16(o) | u16(o + 2) << 16); };
      const uint32_t ifd = u32(4);
      std::vector<Listed> out;
      for (int e = 0; e < u16(ifd); ++e) {
        // A directory is a 2-byte count followed by 12-byte entries, so entry 2 starts 26 bytes
        // after the directory.
        const size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != 0xB002) continue;
        // The value's count is in bytes and each image takes 16 of them, so a count of 48 means
        // three images.
        for (uint32_t k = 0; k < u32(entry + 4) / 16; ++k) {
          const size_t x = u32(entry + 8) + 16 * k;
          const uint32_t offset = u32(x + 8);
          // A non-zero offset is made absolute by adding the position of the byte-order mark. Zero
          // has to be kept as it is, or the first image would seem to start inside the MPF
          // segment.
          out.push_back({u32(x + 4), offset ? i + build::kMpfHeaderOffset + offset : 0});
        }
      }
      return out;
    }
    // The segment length includes its own two bytes but not the marker, hence the extra 2.
    i += 2 + len;
  }
  return {};
}

// Gives an empty result for a range that does not fit, so a wrong index entry fails a comparison
// instead of reading out of bounds. Comparing n with what is left avoids a sum that could wrap,
// and a start such as size - 2 for a size of 0 wraps to a huge value that the first check rejects.
Bytes Slice(const Bytes& b, size_t at, size_t n) {
  if (at > b.size() || n > b.size() - at) return {};
  return Bytes(b.begin() + at, b.begin() + at + n);
}

bool EndsWith(const Bytes& b, const Bytes& tail) {
  // The size check must come first, since otherwise the start of the comparison could lie before
  // the buffer.
  return b.size() >= tail.size() && std::equal(tail.begin(), tail.end(), b.end() - tail.size());
}

// Holds an end-of-image marker of its own and ends in another byte, so the last FF D9 in the file
// is not the end of any picture.
const Bytes kTail = {'T', 'R', 'A', 'I', 'L', 'E', 'R', 0xFF, 0xD9, 0x00};

TEST(TrailingImages, PreviewsTurnWithThePictureAndTheIndexFollowsThem) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // 67x45 is not a whole number of 16x16 blocks, and the second preview's 35x21 does not fill its
  // 8x8 blocks either, so partial edge blocks are covered in the picture and in a preview.
  const Bytes primary = Encode(67, 45, TJSAMP_420);
  const std::vector<Bytes> previews = {Encode(48, 32, TJSAMP_420), Encode(35, 21, TJSAMP_444)};
  for (const bool big : {false, true}) {
    const Bytes source = build::WithPreviews(primary, previews, big, kTail);
    WriteFile(src, source);
    for (const Op op : kAllOps) {
      SCOPED_TRACE(std::string(OpName(op)) + (big ? ", big-endian index" : ", little-endian index"));
      const TSK_TRANSFORM how = How(op);
      ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
      const Bytes result = ReadFile(dst);
      ExpectMoved(source, result, op);
      const std::vector<Listed> index = MpIndexOf(result);
      ASSERT_EQ(index.size(), 3u);
      // The first image's size ends at its own end-of-image marker, where
      // the first preview begins.
      EXPECT_EQ(index[0].at, 0u);
      EXPECT_EQ(index[0].size, index[1].at);
      EXPECT_EQ(Slice(result, index[0].size - 2, 2), (Bytes{0xFF, 0xD9}));
      for (size_t k = 0; k < previews.size(); ++k) {
        const Bytes turned = Slice(result, index[k + 1].at, index[k + 1].size);
        // Stops here when the entry points outside the file, as Slice is then empty and the marker
        // checks below would say little.
        ASSERT_GE(turned.size(), 4u) << "preview " << k;
        EXPECT_EQ(Slice(turned, 0, 2), (Bytes{0xFF, 0xD8}));
        EXPECT_EQ(Slice(turned, turned.size() - 2, 2), (Bytes{0xFF, 0xD9}));
        ExpectMoved(previews[k], turned, op);
      }
      // The last preview and the tail must reach exactly to the end of the file, with nothing lost
      // or added between them.
      EXPECT_EQ(index[2].at + index[2].size + kTail.size(), result.size());
      EXPECT_TRUE(EndsWith(result, kTail));
    }
  }
}

TEST(TrailingImages, ExiftoolFindsTheTurnedPreview) {
  if (!HaveProgram("exiftool")) GTEST_SKIP() << "no exiftool";
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg"), got = dir.File("preview.jpg");
  const Bytes preview = Encode(48, 32, TJSAMP_420);
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian index" : "little-endian index");
    const Bytes source = build::WithPreviews(Encode(64, 48, TJSAMP_420), {preview}, big);
    WriteFile(src, source);
    const TSK_TRANSFORM how = How(Op::kRot90);
    ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
    // Exiftool finds the preview through the index by its own reading, a check that does not
    // depend on MpIndexOf.
    RunCommand("exiftool -b -PreviewImage " + ShellQuote(dst) + " > " + ShellQuote(got));
    const Bytes extracted = ReadFile(got);
    ASSERT_FALSE(extracted.empty());
    Header hd;
    ASSERT_TRUE(ReadHeader(extracted, &hd));
    // A quarter turn swaps the sides, so the 48x32 preview comes out 32x48.
    EXPECT_EQ(hd.w, 32);
    EXPECT_EQ(hd.h, 48);
    ExpectMoved(preview, extracted, Op::kRot90);
    EXPECT_EQ(RunCommand("exiftool -s3 -validate " + ShellQuote(dst)), "OK\n");
  }
}

TEST(TrailingImages, WhatCannotBeTurnedIsCarriedAsItWas) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // The second listed image is not a JPEG that can be read; bytes after the
  // end with no index at all are carried the same way.
  const Bytes damaged = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xD9};
  const Bytes preview = Encode(32, 32, TJSAMP_420);
  struct Case {
    const char* name;
    Bytes source;
  } cases[] = {
      {"unreadable preview", build::WithPreviews(Encode(64, 48, TJSAMP_420), {preview, damaged}, false, kTail)},
      {"no index", [&] {
         Bytes b = Encode(64, 48, TJSAMP_420);
         b.insert(b.end(), kTail.begin(), kTail.end());
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(src, c.source);
    const TSK_TRANSFORM how = How(Op::kRot180);
    ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
    const Bytes result = ReadFile(dst);
    ExpectMoved(c.source, result, Op::kRot180);
    EXPECT_TRUE(EndsWith(result, kTail));
    const std::vector<Listed> index = MpIndexOf(result);
    // The file without an index is done here, its tail having been checked above.
    if (index.empty()) continue;
    ASSERT_EQ(index.size(), 3u);
    // The readable preview is still turned although its neighbour cannot be, and the entry after
    // it must point to the damaged bytes, unchanged.
    ExpectMoved(preview, Slice(result, index[1].at, index[1].size), Op::kRot180);
    EXPECT_EQ(Slice(result, index[2].at, index[2].size), damaged);
  }
}

TEST(TrailingImages, CopyingOnlyExifOrNothingEndsAtThePicture) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // The source has an index, a preview and a tail, so each check below looks for something that
  // was there to drop.
  WriteFile(src, build::WithPreviews(Encode(64, 48, TJSAMP_420), {Encode(32, 32, TJSAMP_420)}, true, kTail));
  for (const int copy : {TSK_COPY_EXIF, TSK_COPY_NONE}) {
    SCOPED_TRACE(copy);
    const TSK_TRANSFORM how = How(Op::kRot90, copy);
    ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
    const Bytes result = ReadFile(dst);
    EXPECT_TRUE(MpIndexOf(result).empty());
    EXPECT_EQ(Slice(result, result.size() - 2, 2), (Bytes{0xFF, 0xD9}));
    // Searches the whole result for the seven letters of the tail, so a copy left anywhere would
    // be found, not just one at the end.
    EXPECT_TRUE(std::search(result.begin(), result.end(), kTail.begin(), kTail.begin() + 7) == result.end());
  }
}

// A pixel thumbnail of a JFXX segment: width, height, palette (for one
// byte a pixel), pixels that differ everywhere.
Bytes PixelThumbnail(int w, int h, int bpp) {
  Bytes t = {uint8_t(w), uint8_t(h)};
  if (bpp == 1)
    for (int i = 0; i < 768; ++i) t.push_back(uint8_t(i * 7));
  for (int i = 0; i < w * h * bpp; ++i) t.push_back(uint8_t(i));
  return t;
}

TEST(JfxxThumbnails, TurnWithThePicture) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes picture = Encode(64, 48, TJSAMP_420);
  const Bytes jpegThumb = Encode(40, 24, TJSAMP_420);
  struct Kind {
    const char* name;
    uint8_t code;
    Bytes thumbnail;
    // Bytes per pixel, which also tells the checks below whether a palette comes before the
    // pixels.
    int bpp;  // 0: JPEG-coded
  } kinds[] = {
      {"JPEG-coded", 0x10, jpegThumb, 0},
      {"palette", 0x11, PixelThumbnail(5, 3, 1), 1},
      {"RGB", 0x13, PixelThumbnail(5, 3, 3), 3},
  };
  for (const Kind& k : kinds) {
    // After the encoder's JFIF segment (SOI and 18 bytes), where the format
    // puts it.
    const Bytes jfxx = build::JfxxSegment(k.code, k.thumbnail);
    Bytes source(picture.begin(), picture.begin() + 20);
    source.insert(source.end(), jfxx.begin(), jfxx.end());
    source.insert(source.end(), picture.begin() + 20, picture.end());
    WriteFile(src, source);
    for (const Op op : kAllOps) {
      SCOPED_TRACE(std::string(k.name) + ", " + OpName(op));
      const TSK_TRANSFORM how = How(op);
      ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
      const std::vector<Bytes> segments = MetadataSegments(ReadFile(dst));
      // Both segments are expected in their original order, the JFIF one first and the JFXX one
      // second.
      ASSERT_EQ(segments.size(), 2u);
      const Bytes& seg = segments[1];
      // Marker, length, identifier and code take 2 + 2 + 5 + 1 = 10 bytes, and the thumbnail
      // follows them.
      ASSERT_GT(seg.size(), 10u);
      EXPECT_EQ(Slice(seg, 4, 6), Slice(jfxx, 4, 6));  // "JFXX\0" and the code
      const Bytes turned = Slice(seg, 10, seg.size() - 10);
      if (k.bpp == 0) {
        ExpectMoved(jpegThumb, turned, op);
        continue;
      }
      const int w = k.thumbnail[0], h = k.thumbnail[1];
      ASSERT_EQ(turned.size(), k.thumbnail.size());
      const int ow = turned[0], oh = turned[1];
      // Holds for 5x3 and 3x5 alike, so one check serves the operations that swap the sides and
      // those that do not.
      EXPECT_EQ(ow * oh, w * h);
      // Pixels follow the two size bytes and, with one byte a pixel, the 768-byte palette, so they
      // start at 2 or 770.
      const size_t at = k.bpp == 1 ? 2 + 768 : 2;
      EXPECT_EQ(Slice(turned, 2, at - 2), Slice(k.thumbnail, 2, at - 2));  // the palette
      for (int y = 0; y < oh; ++y)
        for (int x = 0; x < ow; ++x) {
          int sx, sy;
          // Goes from each output pixel back to the source pixel it must come from, so no output
          // pixel is left unchecked.
          SourceOf(op, x, y, ow, oh, &sx, &sy);
          // Rows are packed without padding, each image with its own width. For RGB turned to 3x5,
          // the pixel at x 1, y 2 starts at 2 + (2 * 3 + 1) * 3 = 23.
          ASSERT_EQ(Slice(turned, at + (size_t(y) * ow + x) * k.bpp, k.bpp),
                    Slice(k.thumbnail, at + (size_t(sy) * w + sx) * k.bpp, k.bpp))
              << "at " << x << "," << y;
        }
    }
  }
}

}  // namespace
}  // namespace tsk::test
