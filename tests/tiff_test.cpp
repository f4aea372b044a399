// The TIFF stream, directories, tag lookup and value fetch.
#include <gtest/gtest.h>

#include <functional>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "tiff/exif_image.h"
#include "support/core.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "tiff/tag_value.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::Order;
using build::Ifd;
using build::TiffBuilder;
using build::TiffLayout;

// An open CExifImage on an Exif JPEG around tiff (not loaded).
class OpenFile {
 public:
  explicit OpenFile(const Bytes& tiff) : path_(files_.Write(build::ExifJpeg(tiff))) {
    ok_ = file_.Open(path_.c_str(), 1).ok();
  }
  CExifImage& operator*() { return file_; }
  CExifImage* operator->() { return &file_; }
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  ExifFiles files_;
  std::string path_;
  CExifImage file_;
  bool ok_;
};

// An Exif JPEG whose last bytes are tiff's, so that a block that is cut
// short, or that claims more than it holds, really ends with the file.
Bytes JpegEndingInTiff(const Bytes& tiff) {
  Bytes jpeg = {0xFF, 0xD8};
  const Bytes seg = build::ExifSegment(tiff);
  jpeg.insert(jpeg.end(), seg.begin(), seg.end());
  return jpeg;
}

// Writes v over the bytes of b from at.
void Put(Bytes& b, size_t at, const Bytes& v) { std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at)); }

TEST(TiffHeader, ByteOrderMagicAndShortBlocks) {
  struct Case {
    const char* name;
    Bytes header;
    int result;
    bool littleEndian;
    uint32_t firstIfd;
    int failure;  // the status's error code; 0 for success or a quiet failure
  };
  const Case cases[] = {
      {"MM", {'M', 'M', 0, 42, 0, 0, 0, 8}, 1, false, 8, 0},
      {"II", {'I', 'I', 42, 0, 8, 0, 0, 0}, 1, true, 8, 0},
      {"magic 43", {'I', 'I', 43, 0, 8, 0, 0, 0}, 0, true, 8, 0},
      {"MM magic 43 stays big-endian", {'M', 'M', 0, 43, 0, 0, 0, 8}, 0, false, 8, 0},
      {"block of 5 bytes", {'I', 'I', 42, 0, 8}, 0, true, 0, ERR_FILE_IO},
  };
  for (const Case& c : cases) {
    ExifFiles files;
    CExifImage f;
    ASSERT_TRUE(f.Open(files.Write(JpegEndingInTiff(c.header)).c_str(), 1)) << c.name;
    ErrorCapture errors;
    CTiffStream& s = f.Reader().m_stream;
    s.Attach(&f.Jpeg().Source(), AllSegments(f.Jpeg())[0].pos + 10);
    TIFF_HEADER h;
    const Status read = s.ReadHeader(h);
    EXPECT_EQ(read.ok(), c.result == 1) << c.name;
    EXPECT_EQ(read.reports(), c.failure != 0) << c.name;
    EXPECT_EQ(read.code(), c.failure) << c.name;
    EXPECT_EQ(s.IsLittleEndian(), c.littleEndian) << c.name;
    if (c.failure == 0) {
      EXPECT_EQ(h.firstIfd, c.firstIfd) << c.name;
    }
    EXPECT_EQ(errors.Count(), 0u) << c.name << ": the stream reports nothing";
  }
}

TEST(TiffStream, SeekModesAndReads) {
  TiffBuilder t(Order::kBig);
  t.ifd0().Long(1, 0x01020304);
  OpenFile f(t.Build());
  ASSERT_TRUE(f.ok());
  CTiffStream& s = f->Reader().m_stream;
  s.Attach(&f->Jpeg().Source(), AllSegments(f->Jpeg())[0].pos + 10);
  ErrorCapture errors;
  const Status unknownMode = s.Seek(0, 2);
  EXPECT_FALSE(unknownMode.ok());
  EXPECT_FALSE(unknownMode.reports()) << "an unknown seek mode is no fault";
  ASSERT_TRUE(s.Seek(4, 0));
  uint32_t v;
  ASSERT_TRUE(s.ReadUInt32(0, v));
  EXPECT_EQ(v, 8u);
  ASSERT_TRUE(s.Seek(-4, 1));
  ASSERT_TRUE(s.ReadUInt32(1, v));
  EXPECT_EQ(v, 0x08000000u);
  uint16_t w;
  ASSERT_TRUE(s.Seek(0, 0));
  ASSERT_TRUE(s.ReadUInt16(1, w));
  EXPECT_EQ(w, 0x4D4D);
  // Far offsets do not wrap around to earlier positions.
  ASSERT_TRUE(s.Seek(0xFFFFFFF0u, 0));
  const Status far = s.ReadUInt16(1, w);
  EXPECT_TRUE(far.reports());
  EXPECT_EQ(far.code(), ERR_FILE_IO);
  // Before the start of the source.
  const Status before = s.Seek(-1 - s.Base(), 0);
  EXPECT_TRUE(before.reports());
  EXPECT_EQ(before.code(), ERR_FILE_IO);
  EXPECT_EQ(errors.Count(), 0u) << "the stream reports nothing";
}

// Reads served from the bytes the source holds never outlive them: after
// a write in place the stream reads the written bytes, and after the close
// it reads nothing (with the failure reported), on a file and in memory.
TEST(TiffStream, HeldBytesEndWithAWriteOrTheClose) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    TiffBuilder t(order);
    t.ifd0().Ascii(271, "ACME Optical");
    t.Thumbnail(build::EncodeTestImage(8, 8));
    const Bytes jpeg = build::ExifJpeg(t.Build());
    ExifFiles files;
    const std::string path = files.Write(jpeg);
    {
      CExifImage f;
      ASSERT_TRUE(f.Open(path.c_str(), 0));
      ASSERT_TRUE(f.LoadData());
      CExifReader& r = f.Reader();
      ASSERT_NE(r.Find(513, 1), nullptr);
      ASSERT_TRUE(f.SwitchThumbnail(0));
      // IFD1 read again through the same stream, without a new load.
      CTiffIfd& ifd1 = *r.Directory(1);
      ASSERT_TRUE(ifd1.Read(r.m_stream));
      EXPECT_EQ(ifd1.Lookup(513), nullptr);
      EXPECT_NE(ifd1.Lookup(10), nullptr);
      ASSERT_TRUE(f.SwitchThumbnail(1));
    }
    for (bool memory : {false, true}) {
      SCOPED_TRACE(memory ? "memory" : "file");
      CExifImage f;
      ASSERT_TRUE(memory ? f.OpenMemory(jpeg.data(), jpeg.size()) : f.Open(path.c_str(), 1));
      ASSERT_TRUE(f.LoadData());
      CExifReader& r = f.Reader();
      ASSERT_TRUE(r.Directory(0)->Read(r.m_stream));
      ASSERT_TRUE(f.Close());
      ErrorCapture errors;
      const Status read = r.Directory(0)->Read(r.m_stream);
      EXPECT_FALSE(read);
      EXPECT_EQ(read.code(), ERR_FILE_IO);
      EXPECT_EQ(errors.Count(), 0u);
    }
  }
}

TEST(TiffDirectories, ChainSubDirectoriesAndLookup) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    TiffBuilder t(order);
    t.ifd0().Ascii(271, "First").Ascii(271, "Second").Short(274, 1);
    t.exif().Rational(33434, 1, 60);
    t.gps().Short(0, 2);
    t.ifd1().Long(513, 0).Long(514, 0);
    OpenFile f(t.Build());
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->LoadData());
    CExifReader& r = f->Reader();
    ASSERT_EQ(r.DirectoryCount(), 2u);
    // Two entries with the same tag: the first one is returned.
    const TIFF_ENTRY* make = r.Find(271, 0);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->count, 6u);
    EXPECT_EQ(r.Directory(0)->PositionOf(271), 2);
    EXPECT_EQ(r.Directory(0)->PositionOf(274), 2 + 2 * 12);
    EXPECT_EQ(r.Directory(0)->PositionOf(999), -1);
    EXPECT_NE(r.Find(513, 1), nullptr);
    EXPECT_EQ(r.Find(513, 2), nullptr);
    EXPECT_NE(r.FindExif(33434), nullptr);
    EXPECT_TRUE(r.m_gps.IsRead());
    EXPECT_EQ(r.m_gps.m_count, 1u);
    // A second load reads the structure afresh.
    ASSERT_TRUE(f->LoadData());
    EXPECT_EQ(r.DirectoryCount(), 2u);
    EXPECT_NE(r.FindExif(33434), nullptr);
  }
}

// Lookups in directories of every size and order give what a scan from
// entry 0 gives: the first entry of each tag, and null for tags that are
// not there. The sizes reach past what the load keeps room for, so entries
// in the reader's room and in memory of their own are both looked up.
TEST(TiffDirectories, LookupFindsTheFirstEntryOfEachTagInAnyOrder) {
  enum Shape { kAscending, kDescending, kShuffled, kRepeated };
  struct Case {
    const char* name;
    Shape shape;
    uint16_t ifd0, exif;  // entries
  };
  const Case cases[] = {
      {"one entry", kAscending, 1, 1},
      {"short ascending", kAscending, 6, 24},
      {"just past a short run", kAscending, 25, 26},
      {"ascending", kAscending, 100, 80},
      {"more than the load keeps room for", kAscending, 200, 150},
      {"descending", kDescending, 40, 30},
      {"shuffled", kShuffled, 120, 33},
      {"ascending with repeated tags", kRepeated, 90, 41},
  };
  auto fill = [](Ifd& ifd, Shape shape, uint16_t n, uint16_t base) {
    for (uint16_t i = 0; i < n; ++i) {
      uint16_t tag = base + 3 * i;
      if (shape == kDescending) tag = base + 3 * (n - 1 - i);
      if (shape == kShuffled) tag = base + 3 * uint16_t((i * 37u) % n);  // 37 shares no factor with the sizes
      if (shape == kRepeated) tag = base + 3 * (i / 3);
      ifd.Short(tag, i);
    }
  };
  // What a scan from entry 0 finds.
  auto scan = [](const CTiffIfd& d, uint16_t tag) -> const TIFF_ENTRY* {
    for (uint16_t i = 0; i < d.m_count; ++i)
      if (d.m_entries[i].tag == tag) return &d.m_entries[i];
    return nullptr;
  };
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + OrderName(order));
      TiffBuilder t(order);
      fill(t.ifd0(), c.shape, c.ifd0, 1000);
      fill(t.exif(), c.shape, c.exif, 30000);
      OpenFile f(t.Build());
      ASSERT_TRUE(f.ok());
      ASSERT_TRUE(f->LoadData());
      CExifReader& r = f->Reader();
      ASSERT_EQ(r.Directory(0)->m_count, c.ifd0 + 1);  // with the Exif pointer
      ASSERT_EQ(r.m_exif.m_count, c.exif);
      const CTiffIfd* dirs[] = {r.Directory(0), &r.m_exif};
      for (const CTiffIfd* d : dirs) {
        int found = 0;
        for (uint32_t tag = 0; tag <= 0xFFFF; ++tag) {
          const TIFF_ENTRY* want = scan(*d, uint16_t(tag));
          ASSERT_EQ(d->Lookup(uint16_t(tag)), want) << "tag " << tag;
          found += want != nullptr;
        }
        EXPECT_GT(found, 0);
      }
      // The entries hold the file's values, wherever they are kept.
      if (c.shape == kAscending) {
        const int shift = order == Order::kBig ? 16 : 0;  // a SHORT sits in the upper half
        for (uint16_t i = 0; i < c.ifd0; ++i) EXPECT_EQ(r.Find(uint16_t(1000 + 3 * i), 0)->value >> shift, i);
        for (uint16_t i = 0; i < c.exif; ++i) EXPECT_EQ(r.FindExif(uint16_t(30000 + 3 * i))->value >> shift, i);
      }
    }
  }
}

// A main chain longer than IFD0 and IFD1: every directory is read and found
// by its index, one whose data are not in the file ends the chain before
// it, and a second load reads the same chain again.
TEST(TiffDirectories, ChainOfManyDirectories) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (bool damagedLast : {false, true}) {
      SCOPED_TRACE(std::string(OrderName(order)) + (damagedLast ? " last damaged" : ""));
      TiffBuilder t(order);
      t.ifd0().Short(1, 10);
      t.ifd1().Short(1, 11);
      TiffLayout l;
      Bytes tiff = t.Build(&l);
      const Ifd& io = t.ifd0();
      // IFD1 has one entry: its next offset stands after it.
      size_t next = l.ifd1 + 2 + 12;
      constexpr int kMore = 4;  // IFD2 .. IFD5
      for (int i = 0; i < kMore; ++i) {
        const uint32_t at = static_cast<uint32_t>(tiff.size());
        Put(tiff, next, io.U32(at));
        Bytes dir = io.U16(1);
        for (const Bytes& part : {io.U16(1), io.U16(build::kShort), io.U32(1), io.U16(uint16_t(12 + i)), io.U16(0)})
          dir.insert(dir.end(), part.begin(), part.end());
        const Bytes end = io.U32(0);
        dir.insert(dir.end(), end.begin(), end.end());
        tiff.insert(tiff.end(), dir.begin(), dir.end());
        next = at + 2 + 12;
      }
      if (damagedLast) Put(tiff, next - 2 - 12, io.U16(0xFFFF));  // IFD5's entries run past the end
      OpenFile f(tiff);
      ASSERT_TRUE(f.ok());
      const size_t count = 2 + kMore - (damagedLast ? 1 : 0);
      for (int load = 0; load < 2; ++load) {
        ErrorCapture errors;
        ASSERT_TRUE(f->LoadData());
        CExifReader& r = f->Reader();
        ASSERT_EQ(r.DirectoryCount(), count);
        for (size_t i = 0; i < count; ++i) {
          const TIFF_ENTRY* e = r.Find(1, i);
          ASSERT_NE(e, nullptr) << "IFD" << i;
          EXPECT_EQ(e->value >> (order == Order::kBig ? 16 : 0), 10 + i) << "IFD" << i;
        }
        EXPECT_EQ(r.Find(1, count), nullptr);
        EXPECT_EQ(r.Directory(count), nullptr);
        EXPECT_EQ(errors.Count(), 0u);
      }
    }
  }
}

TEST(TiffDirectories, SingleDirectoryNoExifAndEmptyDirectories) {
  TiffBuilder t;
  t.ifd0().Ascii(271, "Only");
  OpenFile f(t.Build());
  ASSERT_TRUE(f->LoadData());
  EXPECT_EQ(f->Reader().DirectoryCount(), 1u);
  EXPECT_EQ(f->Reader().Find(271, 1), nullptr);
  EXPECT_EQ(f->Reader().FindExif(33434), nullptr);

  // A directory with no entries has its next offset right after the count.
  TiffBuilder e;
  e.ForceIfd1();
  TiffLayout l;
  e.ifd0().Short(1, 1);
  e.Build(&l);
  OpenFile g(e.Build());
  ASSERT_TRUE(g->LoadData());
  ASSERT_EQ(g->Reader().DirectoryCount(), 2u);
  EXPECT_EQ(g->Reader().Directory(1)->m_count, 0u);
}

TEST(TiffDirectories, BigEndianShortSitsInTheUpperHalf) {
  TiffBuilder t(Order::kBig);
  t.ifd0().Short(274, 5);
  OpenFile f(t.Build());
  ASSERT_TRUE(f->LoadData());
  const TIFF_ENTRY* e = f->Reader().Find(274, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 0x00050000u);
}

TEST(TiffDirectories, ChainThatComesBackEndsAtTheRepeatedOffset) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    TiffBuilder t(order);
    t.ifd0().Short(1, 1);
    t.ifd1().Short(2, 2);
    TiffLayout l;
    Bytes tiff = t.Build(&l);
    // IFD1's next offset points back at IFD0.
    const size_t nextAt = l.ifd1 + 2 + 12;
    Put(tiff, nextAt, t.ifd0().U32(l.ifd0));
    OpenFile f(tiff);
    ASSERT_TRUE(f->LoadData());
    EXPECT_EQ(f->Reader().DirectoryCount(), 2u);
    // A directory pointing at itself.
    Put(tiff, nextAt, t.ifd0().U32(l.ifd1));
    OpenFile g(tiff);
    ASSERT_TRUE(g->LoadData());
    EXPECT_EQ(g->Reader().DirectoryCount(), 2u);
  }
}

// Values and directories that do not fit inside the file are refused before
// anything is allocated for them; nothing allocates more than the file.
TEST(TiffDirectories, SizesFromTheFileNeverAllocateBeyondIt) {
  struct Case {
    const char* name;
    uint16_t count;   // IFD0 entry count written over the real one
    bool loads;
  };
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    for (Case c : {Case{"65535 entries", 65535, false}, Case{"a few more entries", 3, false}}) {
      TiffBuilder t(order);
      t.ifd0().Short(1, 1).Short(2, 2);
      TiffLayout l;
      Bytes tiff = t.Build(&l);
      Put(tiff, l.ifd0, t.ifd0().U16(c.count));
      const Bytes jpeg = JpegEndingInTiff(tiff);
      ExifFiles files;
      std::string path = files.Write(jpeg);
      Handle h;
      ASSERT_EQ(h.Open(path, 0), 1);
      FaultEnv env;
      ScopedEnv scoped(&env);
      ErrorCapture errors;
      EXPECT_EQ(tskExifLoadData(h.get()), c.loads ? 1 : 0) << c.name;
      EXPECT_EQ(errors.Count(), 1u) << c.name;
      EXPECT_EQ(errors.LastCode(), ERR_FILE_IO) << c.name;
      EXPECT_LE(env.LargestAllocation(), jpeg.size()) << c.name;
    }
  }
}

// A directory after IFD0, or an Exif or GPS directory, whose data are not in
// the file ends the reading there: the load succeeds with what was read and
// reports nothing. IFD0 unreadable still fails the load with one report.
TEST(TiffLoad, DamagedDirectoriesEndTheReadingNotTheLoad) {
  constexpr uint32_t kPastTheEnd = 0x7FFFFF00;
  for (Order order : {Order::kLittle, Order::kBig}) {
    TiffBuilder t(order);
    t.ifd0().Ascii(271, "ACME Optical");
    t.exif().Rational(33434, 1, 60);
    t.gps().Short(0, 2);
    t.Thumbnail(build::EncodeTestImage(8, 8));
    TiffLayout l;
    const Bytes good = t.Build(&l);
    const Ifd& io = t.ifd0();
    auto u16 = [&](const Bytes& b, size_t at) {
      return order == Order::kLittle ? uint16_t(b[at] | b[at + 1] << 8) : uint16_t(b[at] << 8 | b[at + 1]);
    };
    // Where a directory's next offset, or the value field of its entry with
    // tag, stands.
    auto nextOf = [&](const Bytes& b, uint32_t dir) { return dir + 2 + 12 * size_t(u16(b, dir)); };
    auto valueOf = [&](const Bytes& b, uint32_t dir, uint16_t tag) {
      for (size_t i = 0, n = u16(b, dir); i < n; ++i)
        if (u16(b, dir + 2 + 12 * i) == tag) return dir + 2 + 12 * i + 8;
      ADD_FAILURE() << "no tag " << tag;
      return size_t(0);
    };
    struct Case {
      const char* name;
      std::function<void(Bytes&)> damage;
      bool loads, exif, thumbnail;
    };
    const Case cases[] = {
        {"nothing damaged", [](Bytes&) {}, true, true, true},
        {"IFD0's next offset past the end", [&](Bytes& b) { Put(b, nextOf(b, l.ifd0), io.U32(kPastTheEnd)); },
         true, true, false},
        {"IFD1's entries past the end", [&](Bytes& b) { Put(b, l.ifd1, io.U16(0xFFFF)); }, true, true, false},
        {"IFD1's next offset past the end", [&](Bytes& b) { Put(b, nextOf(b, l.ifd1), io.U32(kPastTheEnd)); },
         true, true, true},
        {"Exif pointer past the end", [&](Bytes& b) { Put(b, valueOf(b, l.ifd0, 0x8769), io.U32(kPastTheEnd)); },
         true, false, true},
        {"Exif entries past the end", [&](Bytes& b) { Put(b, l.exif, io.U16(0xFFFF)); }, true, false, true},
        {"GPS pointer past the end", [&](Bytes& b) { Put(b, valueOf(b, l.ifd0, 0x8825), io.U32(kPastTheEnd)); },
         true, true, true},
        {"GPS entries past the end", [&](Bytes& b) { Put(b, l.gps, io.U16(0xFFFF)); }, true, true, true},
        {"IFD0 past the end", [&](Bytes& b) { Put(b, 4, io.U32(kPastTheEnd)); }, false, false, false},
        {"IFD0's entries past the end", [&](Bytes& b) { Put(b, l.ifd0, io.U16(0xFFFF)); }, false, false, false},
    };
    ExifFiles files;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + OrderName(order));
      Bytes tiff = good;
      c.damage(tiff);
      const std::string path = files.Write(build::ExifJpeg(tiff));
      ErrorCapture errors;
      Handle h;
      ASSERT_EQ(h.Open(path, 1), c.loads ? 1 : 0);
      if (!c.loads) {
        EXPECT_EQ(errors.Count(), 1u);
        EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
        continue;
      }
      CString make;
      EXPECT_EQ(tskExifGetManufacturerName(h.get(), make), 1);
      EXPECT_STREQ(make, "ACME Optical");
      long num = 0, den = 0;
      EXPECT_EQ(tskExifGetExposureTime(h.get(), num, den), c.exif ? 1 : 0);
      EXPECT_EQ(tskExifHasDCFThumb(h.get()), c.thumbnail ? 1 : 0);
      if (c.thumbnail) EXPECT_EQ(tskExifGetDCFThumb(h.get(), files.dir().File("t.jpg").c_str()), 1);
      EXPECT_EQ(errors.Count(), 0u) << "code " << errors.LastCode();
    }
  }
}

TEST(TagValues, InLineOutOfLineAndOversizedValues) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    TiffBuilder t(order);
    t.ifd0()
        .Ascii(1, "abc")              // 4 bytes: in line
        .Ascii(2, "abcd")             // 5 bytes: out of line
        .Raw(3, 13, 1000, 0)          // unknown type: size 0
        .Raw(4, build::kLong, 0x40000000, 8)   // 4 GiB, past the file
        .Raw(5, build::kRational, 0x20000001, 8)  // would wrap in 32 bits
        .Raw(6, build::kByte, 16, 0xFFFFFFF8u);   // offset near the top
    OpenFile f(t.Build());
    ASSERT_TRUE(f->LoadData());
    CExifReader& r = f->Reader();
    CTagValue in(r.Find(1, 0));
    EXPECT_FALSE(in.IsOutOfLine());
    CTagValue out(r.Find(2, 0));
    ASSERT_TRUE(out.IsOutOfLine());
    ASSERT_TRUE(out.Fetch(r.m_stream));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data())), "abcd");
    CTagValue unknown(r.Find(3, 0));
    EXPECT_EQ(unknown.ValueSize(), 0u);
    EXPECT_FALSE(unknown.IsOutOfLine());
    for (uint16_t tag : {4, 5, 6}) {
      FaultEnv env;
      ScopedEnv scoped(&env);
      ErrorCapture errors;
      CTagValue big(r.Find(tag, 0));
      EXPECT_TRUE(big.IsOutOfLine());
      const Status fetched = big.Fetch(r.m_stream);
      EXPECT_FALSE(fetched.ok()) << tag;
      EXPECT_EQ(fetched.code(), ERR_FILE_IO) << tag;
      EXPECT_EQ(errors.Count(), 0u) << tag;
      EXPECT_EQ(env.Count(Op::kAlloc), 0) << tag;
    }
  }
}

TEST(TiffLoad, LoadZeroThenLoadData) {
  build::CameraFields fields;
  TiffBuilder t;
  build::AddCameraFields(t, fields);
  ExifFiles files;
  std::string path = files.WriteTiff(t);
  Handle h;
  ASSERT_EQ(h.Open(path, 0), 1);
  CTime when;
  EXPECT_EQ(tskExifGetPictureTakenDate(h.get(), when), 0);
  CString make;
  EXPECT_EQ(tskExifGetManufacturerName(h.get(), make), 0);
  ASSERT_EQ(tskExifLoadData(h.get()), 1);
  EXPECT_EQ(tskExifGetPictureTakenDate(h.get(), when), 1);
  EXPECT_EQ(tskExifGetManufacturerName(h.get(), make), 1);
  EXPECT_STREQ(make, "ACME Optical");
}

// Each directory, value and header read of a load failing in turn: the load
// fails, and it and the report of its status make exactly one report, of
// the right kind.
TEST(TiffLoad, EveryFailureDuringLoadIsReportedOnce) {
  TiffBuilder t(Order::kBig);
  build::AddCameraFields(t, build::CameraFields());
  t.gps().Short(0, 2);
  t.ifd1().Short(259, 6);
  ExifFiles files;
  const std::string path = files.WriteTiff(t);
  int reads = 0, allocs = 0;
  {
    FaultEnv env;
    ScopedEnv scoped(&env);
    CExifImage f;
    ASSERT_TRUE(f.Open(path.c_str(), 1));
    const int before = env.Count(Op::kRead);
    ASSERT_TRUE(f.LoadData());
    reads = env.Count(Op::kRead) - before;
    allocs = env.Count(Op::kAlloc) - 1;  // the first is the file object's
  }
  ASSERT_GT(reads, 8);
  struct Case {
    const char* name;
    Op op;
    int calls;  // of op during the load
    Fault fault;
    int code;
  };
  const Case cases[] = {
      {"read cut short", Op::kRead, reads, Fault::kShort, ERR_FILE_IO},
      {"read fails", Op::kRead, reads, Fault::kFileError, ERR_FILE_IO},
      {"allocation fails", Op::kAlloc, allocs, Fault::kMemoryError, ERR_MEMORY},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.calls; ++i) {
      SCOPED_TRACE(testing::Message() << c.name << " at call " << i);
      FaultEnv env;
      ScopedEnv scoped(&env);
      CExifImage f;
      ASSERT_TRUE(f.Open(path.c_str(), 1));
      env.FailAt(c.op, env.Count(c.op) + i, c.fault);
      ErrorCapture errors;
      EXPECT_EQ(Report(f.LoadData()), 0);
      EXPECT_EQ(errors.Count(), 1u);
      EXPECT_EQ(errors.LastCode(), c.code);
    }
  }
}

}  // namespace
}  // namespace tsk::test
