// Work bounded by the file: the worst shapes a file can take (directories
// of 65535 entries, long chains of directories, chains whose directories
// overlap, values and thumbnails that point past the end, thousands of
// empty segments, a clip's contents list that claims 65535 entries) make
// no query allocate more than the file's size plus a small constant, and
// the reads, seeks and bytes read grow linearly with the file, not faster.
// Every query of a handle runs on each shape; that the runs end at all is
// the test that no walk loops without bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "builder/container_builder.h"
#include "builder/flashpix_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

using build::Order;
using build::TiffBuilder;

// What a query may allocate beyond the file's own size: the 64000-byte
// copy buffer and the directory reader's allowance, with room to spare.
constexpr uint64_t kConstant = 256 * 1024;

// SOI, an Exif APP1 segment that holds the TIFF header and as much of the
// block as fits one segment, the rest of the block after the segment (TIFF
// offsets reach it all the same), and an image body.
Bytes Image(const Bytes& tiff, const Bytes& between = {}) {
  const size_t inSegment = std::min<size_t>(tiff.size(), 60000);
  Bytes jpeg = build::JpegBuilder().Exif(Bytes(tiff.begin(), tiff.begin() + static_cast<long>(inSegment))).bytes();
  jpeg.insert(jpeg.end(), between.begin(), between.end());
  jpeg.insert(jpeg.end(), tiff.begin() + static_cast<long>(inSegment), tiff.end());
  const Bytes body = build::FakeImageBody();
  jpeg.insert(jpeg.end(), body.begin(), body.end());
  return jpeg;
}

// IFD0 and the Exif directory of n entries each whose tags are the ones
// the queries look up, in turn, each with a value that lies past the end
// of the file or claims more bytes than the file holds; IFD1 gives a
// thumbnail past the end.
Bytes PastTheEnd(int n) {
  const uint16_t exifTags[] = {33434, 33437, 36867, 37377, 37378, 37380, 37385, 37386, 40962, 40963};
  TiffBuilder t(Order::kBig);
  for (int i = 0; i < n; ++i) {
    const uint16_t type = i % 2 ? build::kRational : build::kAscii;
    t.ifd0().Raw(i % 2 ? 271 : 272, type, 0x10000000u + i, 0xFFFFFF00u - i);
    t.exif().Raw(exifTags[i % 10], type, 0x10000000u + i, 0x7FFFFF00u - i);
  }
  t.ifd1().Long(513, 0xFFFF0000u).Long(514, 0x7FFFFFFF);
  return Image(t.Build());
}

// IFD0 of n entries of camera-like values (the real tags come last, so
// every lookup scans the whole directory).
Bytes Entries(int n) {
  TiffBuilder t(Order::kLittle);
  for (int i = 0; i < n - 2; ++i) t.ifd0().Short(static_cast<uint16_t>(1000 + i % 30000), static_cast<uint16_t>(i));
  t.ifd0().Ascii(271, "ACME Optical").Ascii(272, "ACME X100");
  t.exif().Rational(33434, 1, 125).Ascii(36867, "2024:06:15 14:30:45").Rational(37386, 60, 10);
  return Image(t.Build());
}

// A main chain of n distinct directories of one entry each.
Bytes Chain(int n) {
  TiffBuilder fmt(Order::kBig);
  Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
  auto put = [&](const Bytes& b) { tiff.insert(tiff.end(), b.begin(), b.end()); };
  for (int k = 0; k < n; ++k) {
    const uint32_t at = static_cast<uint32_t>(tiff.size());
    put(fmt.ifd0().U16(1));
    put(fmt.ifd0().U16(271));
    put(fmt.ifd0().U16(build::kAscii));
    put(fmt.ifd0().U32(4));
    put({'A', 'B', 'C', 0});
    put(fmt.ifd0().U32(k + 1 < n ? at + 18 : 0));
  }
  return Image(tiff);
}

// A main chain of n directories of no entries, each overlapping the next
// by two bytes: the one at 8 + 4k holds count 0 and next 8 + 4(k + 1), whose
// upper half is the next directory's count. No offset repeats.
Bytes OverlappingChain(int n) {
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  for (int k = 0; k < n; ++k) {
    const uint32_t next = 8 + 4 * static_cast<uint32_t>(k + 1);
    tiff.insert(tiff.end(), {0, 0, uint8_t(next), uint8_t(next >> 8)});
  }
  tiff.insert(tiff.end(), {0, 0, 0, 0, 0, 0});
  return Image(tiff);
}

// n empty APP0 segments in front of the Exif segment.
Bytes EmptySegments(int n) {
  build::JpegBuilder b;
  for (int i = 0; i < n; ++i) b.Add({0xFF, 0xE0, 0x00, 0x02});
  TiffBuilder t;
  build::AddCameraFields(t, build::CameraFields());
  return b.Exif(t.Build()).Body().bytes();
}

// A FlashPix contents list that claims 65535 entries, followed by n small
// stream-data segments none of which holds a RIFF file.
Bytes ClipWalk(int n) {
  Bytes app2 = build::FpxrContentsList({{"/", build::kFpxrStorage, 0, {}}}, uint16_t{65535});
  for (int i = 0; i < n; ++i) {
    const Bytes s = build::FpxrStreamData(1, static_cast<uint32_t>(i) * 40, Bytes(40, 0x11));
    app2.insert(app2.end(), s.begin(), s.end());
  }
  TiffBuilder t;
  build::AddCameraFields(t, build::CameraFields());
  return Image(t.Build(), app2);
}

struct Shape {
  const char* name;
  std::function<Bytes(int)> make;
  int n;  // the smallest size; the test also builds 2n and 4n
};

const Shape kShapes[] = {
    {"entries", Entries, 16383},  // up to 65532 entries
    {"values past the end", PastTheEnd, 4000},
    {"chain", Chain, 1000},
    {"overlapping chain", OverlappingChain, 4000},
    {"empty segments", EmptySegments, 5000},
    {"clip walk", ClipWalk, 1000},
};

struct Work {
  uint64_t reads = 0, seeks = 0, bytesRead = 0;
};

// Opens the file with load 1 and runs every query on it, checking each
// step's allocations against the file's size; returns the work of it all.
Work Drive(const Shape& shape, int n) {
  const Bytes file = shape.make(n);
  SCOPED_TRACE(testing::Message() << shape.name << ", n = " << n << ", " << file.size() << " bytes");
  ExifFiles files;
  const std::string path = files.Write(file);
  const std::string out = files.dir().File("out.bin");
  const uint64_t limit = file.size() + kConstant;
  FaultEnv env;
  ScopedEnv scoped(&env);
  void* h = nullptr;
  const int opened = tskExifGetDataBegin(path.c_str(), 1, &h);
  EXPECT_LE(env.TotalAllocation(), limit) << "open and load";
  if (opened) {
    for (const Query& q : EveryQuery()) {
      const uint64_t before = env.TotalAllocation();
      q.run(h, out, nullptr);
      EXPECT_LE(env.TotalAllocation() - before, limit) << q.name;
    }
    tskExifGetDataEnd(h);
  }
  tskGetExifAudioData(path.c_str(), out.c_str());
  EXPECT_LE(env.LargestAllocation(), limit);
  return {static_cast<uint64_t>(env.Count(Op::kRead)), static_cast<uint64_t>(env.Count(Op::kSeek)), env.BytesRead()};
}

// Files of each shape at n, 2n and 4n: no step allocates beyond the file,
// and quadrupling the file at most quadruples the work (with a margin for
// the constant part), where quadratic work would multiply it by sixteen.
TEST(BoundedWork, WorstShapesStayWithinTheFile) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.name);
    const Work w1 = Drive(shape, shape.n);
    const Work w2 = Drive(shape, 2 * shape.n);
    const Work w4 = Drive(shape, 4 * shape.n);
    auto linear = [](uint64_t small, uint64_t mid, uint64_t large, const char* what) {
      EXPECT_LE(mid, 2 * small + small / 4 + 64) << what;
      EXPECT_LE(large, 4 * small + small / 2 + 64) << what;
    };
    linear(w1.reads, w2.reads, w4.reads, "reads");
    linear(w1.seeks, w2.seeks, w4.seeks, "seeks");
    linear(w1.bytesRead, w2.bytesRead, w4.bytesRead, "bytes read");
    std::printf("%-20s reads %7llu %7llu %7llu  seeks %7llu %7llu %7llu  bytes %9llu %9llu %9llu\n", shape.name,
                (unsigned long long)w1.reads, (unsigned long long)w2.reads, (unsigned long long)w4.reads,
                (unsigned long long)w1.seeks, (unsigned long long)w2.seeks, (unsigned long long)w4.seeks,
                (unsigned long long)w1.bytesRead, (unsigned long long)w2.bytesRead, (unsigned long long)w4.bytesRead);
  }
}

// Lengths of gigabytes in files that have them only as holes: a sparse file
// of 4 GiB costs a few kilobytes of disk, and its lengths all lie within
// it. A tag value, or a PNG text profile, that claims such a length is
// refused without its bytes being read or memory taken for them.
TEST(BoundedWork, SparseLengthsAreRefusedWithoutTheirBytes) {
  constexpr uint32_t kClaim = 0xF0000000u;  // 3.75 GiB
  constexpr uint32_t kFar = 1u << 20;       // where the claimed values begin, in the hole
  constexpr uint64_t kLimit = uint64_t(64) << 20;
  TiffBuilder t(Order::kLittle);
  t.ifd0().Raw(271, 2, kClaim, kFar).Raw(272, 2, kClaim, kFar).Raw(270, 2, kClaim, kFar);
  const Bytes tiff = t.Build();
  auto le32 = [](uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
  struct Shape {
    const char* name;
    Bytes head;         // the file's bytes; the rest up to length is a hole
    uint64_t length;
  };
  std::vector<Shape> shapes;
  shapes.push_back({"TIFF", tiff, uint64_t(kFar) + kClaim + 16});
  shapes.push_back({"JPEG", build::JpegBuilder().Exif(tiff).bytes(), 12 + uint64_t(kFar) + kClaim + 16});
  {
    Bytes webp = {'R', 'I', 'F', 'F'};
    build::Append(webp, le32(0xFFFFFFF0u));
    build::Append(webp, {'W', 'E', 'B', 'P', 'E', 'X', 'I', 'F'});
    build::Append(webp, le32(kFar + kClaim + 16));
    build::Append(webp, tiff);
    shapes.push_back({"WebP", webp, 20 + uint64_t(kFar) + kClaim + 32});
  }
  {
    // A text profile chunk of 2 GiB.
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes png(signature, signature + 8);
    build::Append(png, build::PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0}));
    const uint32_t length = 0x7FFFFFF0u;
    build::Append(png, build::Be32(length));
    const std::string keyword = "tEXtRaw profile type exif";
    png.insert(png.end(), keyword.begin(), keyword.end());
    png.push_back(0);
    build::Append(png, {'\n', 'e', 'x', 'i', 'f', '\n', ' ', '1', '0', '0', '\n'});
    shapes.push_back({"PNG", png, png.size() + uint64_t(length) + 64});
  }
  TempDir dir;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string path = dir.File(std::string("sparse-") + shape.name);
    WriteFile(path, shape.head);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(shape.length)), 0);
    FaultEnv env;
    std::vector<std::string> answers;
    {
      ScopedEnv scoped(&env);
      void* h = nullptr;
      const int opened = tskExifOpenImage(path.c_str(), 1, &h);
      answers = OpenAnswers(opened, h, dir.File("out"), true);
    }
    ASSERT_FALSE(answers.empty());
    EXPECT_LT(env.LargestAllocation(), kLimit);
    EXPECT_LT(env.TotalAllocation(), kLimit);
    EXPECT_LT(env.BytesRead(), kLimit);
    EXPECT_LT(env.BytesMapped() + env.LargestAllocation(), kLimit);
    std::printf("  %-5s largest allocation %zu B, all %llu B, read %llu B\n", shape.name, env.LargestAllocation(),
                (unsigned long long)env.TotalAllocation(), (unsigned long long)env.BytesRead());
    std::remove(path.c_str());
  }
}

}  // namespace
}  // namespace tsk::test
