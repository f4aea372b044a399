// Opening a handle: the segment walk, the Exif signature check, closing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "jpeg/exif_file.h"
#include "support/core.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::JpegBuilder;
using build::Segment;

Bytes MinimalTiff() {
  build::TiffBuilder t;
  t.ifd0().Ascii(271, "Maker");
  return t.Build();
}

// Which files open: the Exif block read is the APP1 segment whose signature
// the open checked, also behind ICC profile APP2 segments; 0xFF fill bytes
// before any marker are skipped. A first APP1 that is not Exif keeps the
// file closed, without a report and with the caller's handle untouched.
// Opened without and with the load (then the make is read), in both byte
// orders.
TEST(ExifFileOpen, WhichFilesOpen) {
  for (build::Order order : {build::Order::kLittle, build::Order::kBig}) {
    build::TiffBuilder t(order);
    t.ifd0().Ascii(271, "ACME Optical");
    const Bytes tiff = t.Build();
    const Bytes fill = {0xFF}, fill3 = {0xFF, 0xFF, 0xFF};
    struct Case {
      const char* name;
      Bytes file;
      bool opens;
    };
    const Case cases[] = {
        {"exif first", JpegBuilder().Exif(tiff).Body().bytes(), true},
        {"JFIF then exif", JpegBuilder().Jfif().Exif(tiff).Body().bytes(), true},
        {"exif after other markers", JpegBuilder().Add(Segment(0xFE, {'h', 'i'})).Exif(tiff).Body().bytes(), true},
        {"ICC before exif", JpegBuilder().Add(build::IccSegment()).Exif(tiff).Body().bytes(), true},
        {"JFIF, two ICC parts, exif",
         JpegBuilder().Jfif().Add(build::IccSegment(1, 2)).Add(build::IccSegment(2, 2)).Exif(tiff).Body().bytes(),
         true},
        {"exif then ICC", JpegBuilder().Exif(tiff).Add(build::IccSegment()).Body().bytes(), true},
        {"a fill byte before exif", JpegBuilder().Add(fill).Exif(tiff).Body().bytes(), true},
        {"fill bytes before JFIF and exif",
         JpegBuilder().Add(fill3).Jfif().Add(fill3).Exif(tiff).Body().bytes(), true},
        {"fill bytes before ICC and exif",
         JpegBuilder().Add(fill).Add(build::IccSegment()).Add(fill).Exif(tiff).Body().bytes(), true},
        {"XMP only", JpegBuilder().Add(build::XmpSegment()).Body().bytes(), false},
        {"XMP before exif", JpegBuilder().Add(build::XmpSegment()).Exif(tiff).Body().bytes(), false},
        {"ICC, XMP, exif",
         JpegBuilder().Add(build::IccSegment()).Add(build::XmpSegment()).Exif(tiff).Body().bytes(), false},
        {"ICC only", JpegBuilder().Add(build::IccSegment()).Body().bytes(), false},
        {"no APP1", JpegBuilder().Jfif().Body().bytes(), false},
        {"APP2 only", JpegBuilder().Add(Segment(0xE2, {'F', 'P', 'X', 'R', 0})).Body().bytes(), false},
        {"fill bytes up to the end", JpegBuilder().Add(fill3).Add(fill3).bytes(), false},
        {"no start of image", Bytes{0xFF, 0xD9, 0xFF, 0xE1, 0, 8, 'E', 'x', 'i', 'f', 0, 0}, false},
        {"empty", Bytes{}, false},
        {"one byte", Bytes{0xFF}, false},
        {"start of image only", Bytes{0xFF, 0xD8}, false},
        {"exif signature cut short", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x'}, false},
    };
    ExifFiles files;
    for (const Case& c : cases) {
      const std::string path = files.Write(c.file);
      for (int load : {0, 1}) {
        SCOPED_TRACE(testing::Message() << c.name << " " << OrderName(order) << ", load " << load);
        ErrorCapture errors;
        void* const sentinel = reinterpret_cast<void*>(0x1234);
        void* out = sentinel;
        const int r = tskExifGetDataBegin(path.c_str(), load, &out);
        ASSERT_EQ(r, c.opens ? 1 : 0);
        EXPECT_EQ(errors.Count(), 0u) << "not an Exif JPEG is no fault";
        if (!r) {
          EXPECT_EQ(out, sentinel) << "the handle must stay untouched";
          continue;
        }
        EXPECT_EQ(tskExifIsExifFile(out), 1);
        if (load) {  // the queries answer once the directories are read
          CString make;
          EXPECT_EQ(tskExifGetManufacturerName(out, make), 1);
          EXPECT_STREQ(make, "ACME Optical");
        }
        tskExifGetDataEnd(out);
      }
    }
  }
}

TEST(ExifFileOpen, MissingFileReportsOneFileError) {
  ErrorCapture errors;
  void* out = nullptr;
  EXPECT_EQ(tskExifGetDataBegin("/nonexistent/dir/x.jpg", 1, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(errors.Last().hasMessage, 0);
}

TEST(ExifFileOpen, RecordsApp1AndApp2InFileOrderWithBigEndianLengths) {
  const Bytes tiff = MinimalTiff();
  JpegBuilder b;
  b.Jfif();
  const size_t exifAt = b.size();
  b.Exif(tiff);
  // A length field 0x00 0x10 skips 16 + 2 bytes from the marker.
  const size_t app2At = b.size();
  b.Add(Segment(0xE2, Bytes(14, 0x11)));
  const size_t app1At = b.size();
  b.Add(Segment(0xE1, Bytes(300, 0x22)));  // high length byte in use
  b.Add(Segment(0xED, Bytes(5, 0)));
  b.Body();
  ExifFiles files;
  CExifFile f;
  ASSERT_TRUE(f.Open(files.Write(b.bytes()).c_str(), 1));
  const auto& s = AllSegments(f);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].app, 1);
  EXPECT_EQ(s[0].pos, static_cast<int64_t>(exifAt));
  EXPECT_EQ(s[1].app, 2);
  EXPECT_EQ(s[1].pos, static_cast<int64_t>(app2At));
  EXPECT_EQ(s[2].app, 1);
  EXPECT_EQ(s[2].pos, static_cast<int64_t>(app1At));
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(AllSegments(f).empty());
  EXPECT_TRUE(f.Close());  // closing twice returns 1 both times
  EXPECT_TRUE(f.IsExif());
}

// Every prefix of a file, every length field value and segments that end
// the file mid-header: the walk always ends and never opens a broken file
// as good unless its Exif signature is complete.
TEST(ExifFileOpen, WalkEndsOnTruncatedAndDegenerateFiles) {
  const Bytes full = JpegBuilder().Jfif().Exif(MinimalTiff()).Add(Segment(0xE2, Bytes(40, 1))).Body().bytes();
  ExifFiles files;
  for (size_t n = 0; n <= full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
    Handle h;
    h.Open(files.Write(cut, "cut.jpg"), 0);
  }
  // Length fields 0 and 1 still move forward by 2 and 3 bytes.
  for (uint8_t len : {0, 1, 2}) {
    Bytes f = {0xFF, 0xD8};
    for (int i = 0; i < 1000; ++i) f.insert(f.end(), {0xFF, 0xE1, 0x00, len});
    Handle h;
    EXPECT_EQ(h.Open(files.Write(f, "degenerate.jpg"), 0), 0);
  }
}

TEST(ExifFileOpen, SegmentListIsCappedButTheFileStillOpens) {
  Bytes f = {0xFF, 0xD8};
  const Bytes exif = build::ExifSegment(MinimalTiff());
  f.insert(f.end(), exif.begin(), exif.end());
  for (size_t i = 0; i < CExifFile::kMaxSegments * 2; ++i) f.insert(f.end(), {0xFF, 0xE2, 0x00, 0x02});
  const Bytes body = build::FakeImageBody();
  f.insert(f.end(), body.begin(), body.end());
  ExifFiles files;
  CExifFile file;
  ASSERT_TRUE(file.Open(files.Write(f).c_str(), 1));
  EXPECT_EQ(AllSegments(file).size(), CExifFile::kMaxSegments);
}

// Opening, loading and the typed queries read no further than the Exif
// segment, however many segments follow it; the clip's detection walks on
// to the second segment only, and the whole list is still there for a
// caller that asks for it.
TEST(ExifFileOpen, ManySegmentsAfterTheExifSegmentAreWalkedOnlyWhenAsked) {
  constexpr size_t kSegments = 1000;
  JpegBuilder b;
  b.Exif(MinimalTiff());
  const size_t firstApp2 = b.size();
  for (size_t i = 0; i < kSegments; ++i) b.Add(Segment(0xE2, Bytes(5000, static_cast<uint8_t>(i))));
  b.Body();
  ExifFiles files;
  const std::string path = files.Write(b.bytes());

  FaultEnv env;
  ScopedEnv scoped(&env);
  Handle h;
  ASSERT_EQ(h.Open(path, 1), 1);
  CString make;
  EXPECT_EQ(tskExifGetManufacturerName(h.get(), make), 1);
  const int opened = env.Count(Op::kRead);
  EXPECT_LE(opened, 8) << "reads for open, load and a query";
  EXPECT_EQ(tskExifHasAudio(h.get()), 0);  // an APP2 segment, but no FlashPix list
  EXPECT_LE(env.Count(Op::kRead) - opened, 3);

  CExifFile f;
  ASSERT_TRUE(f.Open(path.c_str(), 1));
  const SEGMENT_INFO* second = SegmentAt(f, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->pos, static_cast<int64_t>(firstApp2));
  const auto& all = AllSegments(f);
  ASSERT_EQ(all.size(), kSegments + 1);
  // every one in its place, those walked before the list outgrew its inline
  // room as well as those after
  for (size_t i = 0; i < kSegments; ++i)
    ASSERT_EQ(all[i + 1].pos, static_cast<int64_t>(firstApp2 + i * 5004)) << "segment " << i + 1;
  EXPECT_EQ(SegmentAt(f, kSegments + 1), nullptr);
}

// The read calls and the bytes they returned in this process so far
// (/proc/self/io); false where the system does not count them.
bool ProcessReads(uint64_t* calls, uint64_t* bytes) {
  FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return false;
  char key[32];
  unsigned long long value;
  int found = 0;
  while (std::fscanf(f, "%31[^:]: %llu\n", key, &value) == 2) {
    if (std::strcmp(key, "syscr") == 0) *calls = value, ++found;
    if (std::strcmp(key, "rchar") == 0) *bytes = value, ++found;
  }
  std::fclose(f);
  return found == 2;
}

// The walk reads the file in windows sized to it: a run of small segments
// before the Exif segment is read 64 KiB at a time, while segments far
// apart cost a small read each rather than a large window apiece. Counted
// as the system's read calls of the open (the Env's buffer sits below the
// test Envs) and checked against the segments the walk found.
TEST(ExifFileOpen, SegmentsBeforeTheExifSegmentAreReadInWindowsSizedToTheWalk) {
  struct Row {
    const char* what;
    size_t segments, payload;
    uint64_t maxCalls, maxBytes;
  } rows[] = {
      // 3 MiB of 1 KiB segments: 48 reads of 64 KiB would do.
      {"3,000 segments of 1 KiB", 3000, 1020, 60, 3300000},
      // 1.9 MiB in segments of 64 KiB: a page or two for each header.
      {"30 segments of 64 KiB", 30, 65000, 40, 30u * 8192 + 16384},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    JpegBuilder b;
    for (size_t i = 0; i < r.segments; ++i) b.Add(Segment(0xE2, Bytes(r.payload, static_cast<uint8_t>(i))));
    b.Exif(MinimalTiff());
    b.Body();
    ExifFiles files;
    const std::string path = files.Write(b.bytes());
    uint64_t calls0 = 0, bytes0 = 0, calls1 = 0, bytes1 = 0;
    if (!ProcessReads(&calls0, &bytes0)) GTEST_SKIP() << "no read counts in /proc/self/io";
    CExifFile f;
    ASSERT_TRUE(f.Open(path.c_str(), 1));
    ASSERT_TRUE(ProcessReads(&calls1, &bytes1));
    EXPECT_LE(calls1 - calls0, r.maxCalls);
    EXPECT_LE(bytes1 - bytes0, r.maxBytes);
    const auto& all = AllSegments(f);
    ASSERT_EQ(all.size(), r.segments + 1);
    EXPECT_EQ(all[r.segments].app, 1);
    EXPECT_EQ(all[r.segments].pos, static_cast<int64_t>(2 + r.segments * (r.payload + 4)));
  }
}

// Read-only handles share the file; a read-write open (hiding the
// thumbnail) is refused while one holds it, with the OS's EWOULDBLOCK kept
// beside the report, and the file is left as it was.
TEST(ExifFileOpen, HandlesShareTheFileAndKeepWritersOut) {
  ExifFiles files;
  build::TiffBuilder t;
  t.ifd0().Ascii(271, "ACME Optical");
  t.Thumbnail(build::EncodeTestImage(16, 16));
  std::string path = files.Write(JpegBuilder().Exif(t.Build()).Body().bytes());
  const Bytes before = ReadFile(path);
  Handle a, b;
  ASSERT_EQ(a.Open(path, 1), 1);
  ASSERT_EQ(b.Open(path, 1), 1);
  CString make;
  EXPECT_EQ(tskExifGetManufacturerName(b.get(), make), 1);
  ErrorCapture errors;
  EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 0);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(NeskGetLastOsError(), EWOULDBLOCK);
  EXPECT_EQ(ReadFile(path), before);
  a.Release();
  b.Release();
  EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);
  EXPECT_NE(ReadFile(path), before);
}

// The OS error number goes with every open failure, and a failure that is
// no OS call's carries 0.
TEST(ExifFileOpen, OpenFailuresKeepTheOsError) {
  ExifFiles files;
  std::string path = files.Write(JpegBuilder().Exif(MinimalTiff()).Body().bytes());
  ErrorCapture errors;
  Handle h;
  EXPECT_EQ(h.Open(files.dir().File("missing.jpg")), 0);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(NeskGetLastOsError(), ENOENT);
  ASSERT_EQ(h.Open(path), 1);
  CString text;
  errno = EACCES;  // whatever errno holds, a report of no OS failure gives 0
  EXPECT_EQ(tskExifGetDataString(h.get(), 999, text), 0);
  EXPECT_EQ(errors.LastCode(), ERR_BAD_STRING_ID);
  EXPECT_EQ(NeskGetLastOsError(), 0);
  EXPECT_EQ(errno, EACCES) << "the caller's errno is left as it was";
  NeskClearErrInfo();
  EXPECT_EQ(NeskGetLastOsError(), 0);
}

TEST(ExifFileOpen, EndWithNullHandleReturnsOne) { EXPECT_EQ(tskExifGetDataEnd(nullptr), 1); }

// Faults inside the walk: the two seeks report ERR_FILE_IO once; a read
// failure inside the walk fails the open without a report; a failing close
// reports once.
TEST(ExifFileFaults, FailuresInsideOpenAndClose) {
  ExifFiles files;
  const std::string path = files.Write(JpegBuilder().Jfif().Exif(MinimalTiff()).Body().bytes());
  struct Case {
    const char* name;
    Op op;
    int n;
    Fault fault;
    unsigned reports;
  };
  // The open reads the start-of-image marker, one header per segment up to
  // the compressed data, then the Exif signature: the last read.
  int reads;
  {
    FaultEnv env;
    ScopedEnv scoped(&env);
    Handle clean;
    ASSERT_EQ(clean.Open(path, 0), 1);
    reads = env.Count(Op::kRead);
  }
  const Case cases[] = {
      {"seek to start throws", Op::kSeek, 0, Fault::kFileError, 1},
      {"first read short", Op::kRead, 0, Fault::kShort, 0},
      {"first read throws", Op::kRead, 0, Fault::kFileError, 1},
      {"header read throws", Op::kRead, 1, Fault::kFileError, 0},
      {"skip to next throws", Op::kSeek, 1, Fault::kFileError, 0},
      {"scan header read throws", Op::kRead, reads - 2, Fault::kFileError, 0},
      {"signature read throws", Op::kRead, reads - 1, Fault::kFileError, 1},
      {"memory for the handle", Op::kAlloc, 0, Fault::kMemoryError, 1},
  };
  for (const Case& c : cases) {
    FaultEnv env;
    ScopedEnv scoped(&env);
    env.FailAt(c.op, c.n, c.fault);
    ErrorCapture errors;
    void* out = nullptr;
    EXPECT_EQ(tskExifGetDataBegin(path.c_str(), 0, &out), 0) << c.name;
    EXPECT_EQ(env.Injected(), 1) << c.name;
    EXPECT_EQ(errors.Count(), c.reports) << c.name;
    if (c.reports) {
      EXPECT_EQ(errors.LastCode(), c.op == Op::kAlloc ? ERR_MEMORY : ERR_FILE_IO) << c.name;
    }
  }
  // The file is not left locked by any failed open.
  Handle h;
  EXPECT_EQ(h.Open(path, 0), 1);
  h.Release();

  FaultEnv env;
  ScopedEnv scoped(&env);
  CExifFile f;
  ASSERT_TRUE(f.Open(path.c_str(), 1));
  env.FailAt(Op::kClose, 0, Fault::kFileError);
  ErrorCapture errors;
  const Status closed = f.Close();
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.code(), ERR_FILE_IO);
  EXPECT_EQ(errors.Count(), 0u) << "the core reports nothing; the export does";
  EXPECT_TRUE(f.Close());
}

}  // namespace
}  // namespace tsk::test
