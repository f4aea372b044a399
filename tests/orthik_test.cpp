// liborthik: lossless flips and rotations of JPEG files, the check that
// tells which files they accept, the metadata they carry over, and the
// all-or-nothing write of the destination.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "platform/cfile.h"
#include "support/corpus.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

namespace fs = std::filesystem;
using build::Segment;


// File names without their directory, in a set so that the order of the directory walk does not
// matter. Tests compare it with the names they expect, which exposes a leftover temporary file.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Permission bits alone, without the file type. A failed stat gives -1, which equals no mode.
int ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A one-block grey JPEG whose coefficients are given: DC and the first AC
// coefficient (0 for none), coded with Huffman tables made for them.
Bytes OneBlock(int dc, int ac, uint8_t precision = 8) {
  // The JPEG size category of a value: the number of bits in its magnitude. 0 gives 0, 1023 gives
  // 10 and -1024 gives 11.
  auto category = [](int v) {
    int n = 0;
    for (int a = std::abs(v); a; a >>= 1) ++n;
    return n;
  };
  // The n bits that follow a Huffman code. A negative value is stored as v + 2^n - 1, so its first
  // bit is 0: -1023 in 10 bits is ten zeros, and -1024 in 11 bits is 1023, or 01111111111. With n
  // of 0 the string is empty.
  auto valueBits = [](int v, int n) {
    const unsigned u = v >= 0 ? unsigned(v) : unsigned(v + (1 << n) - 1);
    std::string s;
    for (int b = n - 1; b >= 0; --b) s += (u >> b) & 1 ? '1' : '0';
    return s;
  };
  const int dcCat = category(dc), acCat = category(ac);
  Bytes jpeg = {0xFF, 0xD8};
  auto add = [&jpeg](const Bytes& b) { jpeg.insert(jpeg.end(), b.begin(), b.end()); };
  // One byte for table number and precision, then 64 quantisers of 1, so the coefficients given
  // are the ones a decoder works with, unscaled.
  Bytes dqt(65, 1);
  dqt[0] = 0;
  add(Segment(0xDB, dqt));
  // Baseline frames (C0) allow 8-bit samples alone, so another precision is written as an extended
  // sequential frame (C1). The frame is 8x8 with one component, hence a single block.
  add(Segment(precision == 8 ? 0xC0 : 0xC1, {precision, 0, 8, 0, 8, 1, 1, 0x11, 0}));
  // A Huffman table segment holds a class and number byte, 16 counts of codes by length, then the
  // symbols. Byte 0 left at zero means DC table 0, and index 1 is the count of one-bit codes.
  Bytes dcTable(17, 0);
  dcTable[1] = 1;  // one code of length 1: "0"
  dcTable.push_back(uint8_t(dcCat));
  add(Segment(0xC4, dcTable));
  Bytes acTable(17, 0);
  // Class 1 in the high half marks this as the AC table with number 0.
  acTable[0] = 0x10;
  // The block is the first of its scan, so the DC difference coded here is the DC value itself.
  std::string bits = "0" + valueBits(dc, dcCat);
  if (ac != 0) {
    // Codes are handed out in symbol order, so end of block must be pushed before the coefficient.
    // The coefficient's symbol has a zero run, which puts it at the first AC position. With dc 0
    // and ac 5 the bits are 0, 01, 101, 00, which make the byte 0x34.
    acTable[2] = 2;  // "00" end of block, "01" the coefficient
    acTable.push_back(0x00);
    acTable.push_back(uint8_t(acCat));
    bits += "01" + valueBits(ac, acCat) + "00";
  } else {
    acTable[1] = 1;
    acTable.push_back(0x00);
    bits += "0";
  }
  add(Segment(0xC4, acTable));
  // One component using DC and AC table 0, with the whole spectrum from 0 to 63 in one scan.
  add(Segment(0xDA, {1, 1, 0x00, 0, 63, 0}));
  while (bits.size() % 8) bits += '1';
  // The string was padded with ones to whole bytes, so each slice has 8 digits. A data byte of
  // 0xFF needs a zero after it, or a decoder would take it for the start of a marker.
  for (size_t i = 0; i < bits.size(); i += 8) {
    const uint8_t byte = uint8_t(std::stoi(bits.substr(i, 8), nullptr, 2));
    jpeg.push_back(byte);
    if (byte == 0xFF) jpeg.push_back(0);
  }
  add({0xFF, 0xD9});
  return jpeg;
}

// Offset just past the SOS segment of jpeg.
size_t ScanStart(const Bytes& jpeg) {
  // Starts after the start-of-image marker and steps over segments by their length, which counts
  // its own two bytes but not the marker's. It relies on segments following each other without
  // gaps. 0 means that no scan was found.
  for (size_t i = 2; i + 4 <= jpeg.size();) {
    const size_t len = (size_t(jpeg[i + 2]) << 8) | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return i + 2 + len;
    i += 2 + len;
  }
  return 0;
}

// A length past the end gives the whole of b.
Bytes Prefix(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

// One image to encode: the TJSAMP subsampling and the TJFLAG flags go to the encoder as they are.
struct ImageCase {
  const char* name;
  int w, h, samp, flags;
  bool cmyk;
};

// 67x45 has partial MCUs on both sides with each subsampling used here: 4:2:0 leaves 3 columns and
// 13 rows, 4:2:2 with its 16x8 MCU leaves 3 and 5, and so do 4:4:4 and grey. 64x48 divides evenly.
const ImageCase kImages[] = {
    {"64x48 4:2:0", 64, 48, TJSAMP_420, 0, false},
    {"67x45 4:2:0", 67, 45, TJSAMP_420, 0, false},
    {"64x48 4:4:4", 64, 48, TJSAMP_444, 0, false},
    {"67x45 4:4:4", 67, 45, TJSAMP_444, 0, false},
    {"67x45 grey", 67, 45, TJSAMP_GRAY, 0, false},
    {"67x45 4:2:2", 67, 45, TJSAMP_422, 0, false},
    {"67x45 4:2:0 progressive", 67, 45, TJSAMP_420, TJFLAG_PROGRESSIVE, false},
    {"67x45 CMYK", 67, 45, TJSAMP_444, 0, true},
};

// ---------------------------------------------------------------------------

TEST(OrthikTransform, MovesEveryPixelAsTheOperationSaysAndTrimsPartialMcus) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  for (const ImageCase& ic : kImages) {
    if (ic.cmyk) continue;  // no plane decoding for CMYK; compared against jpegtran below
    const Bytes jpeg = Encode(ic.w, ic.h, ic.samp, ic.flags);
    WriteFile(src, jpeg);
    for (Op op : kAllOps) {
      SCOPED_TRACE(std::string(ic.name) + ", " + OpName(op));
      ASSERT_EQ(Apply(op, src, dst), 1);
      const Bytes result = ReadFile(dst);
      Header hd;
      ASSERT_TRUE(ReadHeader(result, &hd));
      int ow, oh;
      // The size follows from operation and MCU: 67x45 in 4:2:0 gives 64x45 for a horizontal flip,
      // 64x32 for a half turn and 32x67 for a rotation by 90.
      ExpectedSize(op, ic.w, ic.h, ic.samp, &ow, &oh);
      EXPECT_EQ(hd.w, ow);
      EXPECT_EQ(hd.h, oh);
      ExpectMoved(jpeg, result, op);
      ORTHIK_INFO info{};
      ASSERT_EQ(OrthikGetInfo(dst.c_str(), &info, nullptr, 0), 1);
      // The coding process is carried over too: a progressive source gives a progressive result
      // and a sequential one stays sequential.
      EXPECT_EQ(info.progressive, (ic.flags & TJFLAG_PROGRESSIVE) ? 1 : 0);
      EXPECT_EQ(ReadFile(src), jpeg) << "the source is never written";
    }
  }
}

TEST(OrthikTransform, GivesTheSamePixelsAsJpegtran) {
  if (!HaveProgram("jpegtran")) GTEST_SKIP() << "no jpegtran";
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg"), ref = dir.File("ref.jpg");
  for (const ImageCase& ic : kImages) {
    // CMYK is included here, since whole decoded images are compared and no separate planes are
    // needed.
    WriteFile(src, Encode(ic.w, ic.h, ic.samp, ic.flags, ic.cmyk));
    for (Op op : kAllOps) {
      SCOPED_TRACE(std::string(ic.name) + ", " + OpName(op));
      ASSERT_EQ(Apply(op, src, dst), 1);
      const Pixels mine = DecodePixels(ReadFile(dst)), theirs = JpegtranPixels(op, src, ref);
      EXPECT_TRUE(SamePixels(mine, theirs));
    }
  }
}

TEST(OrthikTransform, MatchesJpegtranOnEveryCorpusFile) {
  // Without a corpus or without jpegtran there is nothing to compare, so the test is skipped and
  // does not count as a failure.
  const std::vector<std::string> files = CorpusFiles();
  if (files.empty() || !HaveProgram("jpegtran")) GTEST_SKIP() << "no corpus or jpegtran";
  TempDir dir;
  const std::string dst = dir.File("dst.jpg"), ref = dir.File("ref.jpg");
  for (const std::string& file : files) {
    const Bytes source = ReadFile(file);
    // The check must accept the file before the transforms are tried, which ties its answer to
    // theirs on real files as well.
    EXPECT_EQ(OrthikGetInfo(file.c_str(), nullptr, nullptr, 0), 1) << file;
    for (Op op : kAllOps) {
      SCOPED_TRACE(file + ", " + OpName(op));
      ASSERT_EQ(Apply(op, file, dst), 1);
      const Pixels mine = DecodePixels(ReadFile(dst)), theirs = JpegtranPixels(op, file, ref);
      EXPECT_TRUE(SamePixels(mine, theirs));
      ExpectSegmentsKeptWithSize(source, dst);
    }
  }
}

TEST(OrthikTransform, KeepsTheLargestEncodableCoefficients) {
  // AC 1023 is the largest 8-bit value; DC -1024 is the value of a black
  // block with quantiser 1.
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // With quantiser 1 the DC value is 8 times the level-shifted sample: black is 8 x -128 = -1024
  // and white 8 x 127 = 1016. A horizontal flip negates the first AC coefficient, so 1023 turns
  // into -1023 and must still be encodable.
  for (auto [dc, ac] : {std::pair{0, 1023}, std::pair{-1024, -1023}, std::pair{1016, 0}}) {
    SCOPED_TRACE(std::to_string(dc) + "/" + std::to_string(ac));
    WriteFile(src, OneBlock(dc, ac));
    // Establishes that the handmade file is itself a valid JPEG, so a failure further down belongs
    // to the transform.
    ASSERT_TRUE(DecodePixels(ReadFile(src)).ok);
    EXPECT_EQ(OrthikGetInfo(src.c_str(), nullptr, nullptr, 0), 1);
    for (Op op : kAllOps) {
      ASSERT_EQ(Apply(op, src, dst), 1) << OpName(op);
      EXPECT_TRUE(DecodePixels(ReadFile(dst)).ok) << OpName(op);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(OrthikMetadata, CopiesEverySegmentByteForByteButTheSizeValues) {
  // An Exif block with pixel dimensions and a thumbnail, XMP, an ICC-style
  // APP2, an APP13 and a comment, once in a camera's order (Exif first) and
  // once after a JFIF segment.
  build::TiffBuilder tiff;
  // Sizes equal to the picture's, so that after a transform the two values are expected to change
  // with it while the bytes around them stay.
  build::CameraFields fields;
  fields.width = 67;
  fields.height = 45;
  fields.dimensionsAsShort = true;
  build::AddCameraFields(tiff, fields);
  tiff.Thumbnail(Encode(16, 16, TJSAMP_420));
  const Bytes exif = build::ExifSegment(tiff.Build());
  Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  // Filler brings the payload to 300 bytes, so the segment's length needs both bytes of its length
  // field.
  icc.resize(300, 0x5A);
  const Bytes app2 = Segment(0xE2, icc);
  const Bytes app13 = Segment(0xED, {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0, 1, 2, 3});
  const Bytes com = Segment(0xFE, {'o', 'r', 't', 'h', 'i', 'k', ' ', 't', 'e', 's', 't'});
  // Exif has to come first here, as the first case places this run directly after the
  // start-of-image marker. Five segments in all.
  Bytes rest = exif;
  for (const Bytes& s : {build::XmpSegment(), app2, app13, com}) rest.insert(rest.end(), s.begin(), s.end());

  Bytes plain = Encode(67, 45, TJSAMP_420);  // TurboJPEG writes a JFIF APP0 first
  // Two bytes of start-of-image, two of marker, then the length, which counts itself. A JFIF
  // segment of length 16 thus ends at offset 20.
  const size_t jfifEnd = 4 + ((size_t(plain[4]) << 8) | plain[5]);
  // The offset above makes sense only if the first segment is APP0, so that is established before
  // the bytes are cut.
  ASSERT_EQ(plain[3], 0xE0);
  Bytes noJfif(plain.begin(), plain.begin() + 2);
  noJfif.insert(noJfif.end(), plain.begin() + jfifEnd, plain.end());

  build::TiffBuilder big(build::Order::kBig);
  // The same fields again, with the sizes as LONG and the other byte order, so the new size has to
  // be written as four bytes, high byte first.
  fields.dimensionsAsShort = false;
  build::AddCameraFields(big, fields);
  big.Thumbnail(Encode(16, 16, TJSAMP_420));
  const Bytes bigEndian = build::ExifSegment(big.Build());

  Bytes afterJfif = plain;
  afterJfif.insert(afterJfif.begin() + jfifEnd, rest.begin(), rest.end());
  // The number of segments tells whether the JFIF one counts: five without it and six with it in
  // front.
  struct {
    const char* name;
    Bytes jpeg;
    size_t segments;
  } cases[] = {
      {"Exif first", build::InsertAfterSoi(noJfif, rest), 5},
      {"after JFIF", afterJfif, 6},
      {"big-endian LONG sizes", build::InsertAfterSoi(noJfif, bigEndian), 1},
  };

  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  for (const auto& c : cases) {
    WriteFile(src, c.jpeg);
    const std::vector<Bytes> expected = MetadataSegments(c.jpeg);
    // Guards the input itself. If the builder lost a segment, comparing source and result could
    // not show it.
    ASSERT_EQ(expected.size(), c.segments);
    for (Op op : kAllOps) {
      SCOPED_TRACE(std::string(c.name) + ", " + OpName(op));
      ASSERT_EQ(Apply(op, src, dst), 1);
      ExpectSegmentsKeptWithSize(c.jpeg, dst);
    }
  }
}

// ---------------------------------------------------------------------------

TEST(OrthikGetInfo, DescribesTheImage) {
  TempDir dir;
  const std::string path = dir.File("img.jpg");
  // The expected MCU follows from the subsampling: 8x8 without any, 16 wide when chroma is halved
  // across, and 16 high as well when it is halved both ways.
  struct {
    ImageCase image;
    int components, mcuW, mcuH, progressive;
  } cases[] = {
      {{"64x48 4:2:0", 64, 48, TJSAMP_420, 0, false}, 3, 16, 16, 0},
      {{"67x45 4:4:4", 67, 45, TJSAMP_444, 0, false}, 3, 8, 8, 0},
      {{"67x45 4:2:2", 67, 45, TJSAMP_422, 0, false}, 3, 16, 8, 0},
      {{"67x45 grey", 67, 45, TJSAMP_GRAY, 0, false}, 1, 8, 8, 0},
      {{"40x30 progressive", 40, 30, TJSAMP_420, TJFLAG_PROGRESSIVE, false}, 3, 16, 16, 1},
      {{"40x30 CMYK", 40, 30, TJSAMP_444, 0, true}, 4, 8, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image.name);
    WriteFile(path, Encode(c.image.w, c.image.h, c.image.samp, c.image.flags, c.image.cmyk));
    ORTHIK_INFO info;
    ORTHIK_EXTRA extra;
    // Both structures start full of a pattern that is no valid answer, so a field the call leaves
    // unwritten is seen. This is also what gives the zero checks on the reserved fields their
    // meaning.
    std::memset(&info, 0xAB, sizeof info);
    std::memset(&extra, 0xAB, sizeof extra);
    ASSERT_EQ(OrthikGetInfo(path.c_str(), &info, &extra, 0), 1);
    EXPECT_EQ(info.width, c.image.w);
    EXPECT_EQ(info.height, c.image.h);
    EXPECT_EQ(info.components, c.components);
    // Subsampling is reported in TurboJPEG's own numbers, so the constant used to encode is the
    // one expected back.
    EXPECT_EQ(info.subsampling, c.image.samp);
    EXPECT_EQ(info.mcuWidth, c.mcuW);
    EXPECT_EQ(info.mcuHeight, c.mcuH);
    EXPECT_EQ(info.progressive, c.progressive);
    EXPECT_EQ(info.reserved, 0);
    for (int r : extra.reserved) EXPECT_EQ(r, 0);
    // Both outputs may be null; the call then serves as a plain yes or no.
    EXPECT_EQ(OrthikGetInfo(path.c_str(), nullptr, nullptr, 0), 1);
    EXPECT_EQ(OrthikGetInfo(path.c_str(), &info, nullptr, 1), 0) << "flags must be 0";
  }
}

// Files that neither the check nor any transform accepts. Each must leave
// no destination behind, keep an existing one, and leave no temporary file.
TEST(OrthikGetInfo, RefusesWhatTheTransformsRefuseAndNothingIsWritten) {
  const Bytes good = Encode(67, 45, TJSAMP_420);
  const size_t scan = ScanStart(good);
  // Several cases below cut or alter the file relative to this offset, and 0 would mean that no
  // scan was found.
  ASSERT_GT(scan, 0u);
  Bytes garbageBetweenSegments = good;
  // Offset 20 is where the JFIF segment ends, so four zero bytes stand where the next marker is
  // due.
  garbageBetweenSegments.insert(garbageBetweenSegments.begin() + 20, {0, 0, 0, 0});
  Bytes markerInScan = good;
  // An end-of-image marker halfway through the coded data: the file looks complete at both ends,
  // yet half its blocks are missing.
  markerInScan[scan + (good.size() - scan) / 2] = 0xFF;
  markerInScan[scan + (good.size() - scan) / 2 + 1] = 0xD9;

  // From no bytes at all to files short of a single one. The two large coefficients can be written
  // as a Huffman stream but lie outside the 8-bit range, where AC ends at 1023. The last case has
  // ordinary values in 12-bit samples.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G', '\n'}},
      {"SOI only", {0xFF, 0xD8}},
      {"header cut", Prefix(good, 100)},
      {"scan missing", Prefix(good, scan)},
      {"scan cut in half", Prefix(good, scan + (good.size() - scan) / 2)},
      {"no EOI", Prefix(good, good.size() - 2)},
      {"EOI cut", Prefix(good, good.size() - 1)},
      {"end of image inside the scan", markerInScan},
      {"bytes between segments", garbageBetweenSegments},
      {"AC coefficient too large", OneBlock(0, 2047)},
      {"DC coefficient too large", OneBlock(2047, 0)},
      {"12-bit samples", OneBlock(0, 5, 12)},
  };
  TempDir dir;
  const std::string src = dir.File("bad.jpg"), fresh = dir.File("fresh.jpg"), kept = dir.File("kept.jpg");
  const Bytes keptBytes = good;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteFile(src, bytes);
    // Written anew for each case, so that damage done by one case cannot carry over into the next.
    WriteFile(kept, keptBytes);
    EXPECT_EQ(OrthikGetInfo(src.c_str(), nullptr, nullptr, 0), 0);
    for (Op op : kAllOps) {
      EXPECT_EQ(Apply(op, src, fresh), 0) << OpName(op);
      EXPECT_EQ(Apply(op, src, kept), 0) << OpName(op);
      // With source and destination the same, a refused transform must leave even the bad file as
      // it was; its bytes are compared below.
      EXPECT_EQ(Apply(op, src, src), 0) << OpName(op);
    }
    EXPECT_FALSE(FileExists(fresh));
    EXPECT_EQ(ReadFile(kept), keptBytes);
    EXPECT_EQ(ReadFile(src), bytes);
    // Two names and no more: neither the fresh destination nor a temporary file may be there after
    // all the refused calls.
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"bad.jpg", "kept.jpg"}));
  }
  const std::string missing = dir.File("missing.jpg");
  EXPECT_EQ(OrthikGetInfo(missing.c_str(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(OrthikHFlip(missing.c_str(), fresh.c_str()), 0);
  // A directory can exist and still not be read as an image, so it is refused like a missing file.
  // Null paths are answered with 0 as well.
  EXPECT_EQ(OrthikGetInfo(dir.path().c_str(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(OrthikVFlip(dir.path().c_str(), fresh.c_str()), 0);
  EXPECT_EQ(OrthikGetInfo(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(OrthikHFlip(nullptr, fresh.c_str()), 0);
  EXPECT_EQ(OrthikHFlip(src.c_str(), nullptr), 0);
  EXPECT_FALSE(FileExists(fresh));
}

// Whatever a damaged file holds, the check and the transforms agree on it,
// and what they accept decodes cleanly.
TEST(OrthikGetInfo, AgreesWithTheTransformsOnDamagedFiles) {
  const Bytes good = Encode(67, 45, TJSAMP_420, 0);
  const Bytes progressive = Encode(40, 30, TJSAMP_444, TJFLAG_PROGRESSIVE);
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // Counted so that the loop cannot pass on one outcome alone.
  int accepted = 0, refused = 0;
  for (const Bytes* base : {&good, &progressive}) {
    // Starts after the start-of-image marker and damages one byte in five, one per round, through
    // headers, tables and coded data alike.
    for (size_t pos = 2; pos < base->size(); pos += 5) {
      Bytes bytes = *base;
      // The mask changes with the position, so different bits are flipped along the file: at byte
      // 2 it is 0x5C.
      bytes[pos] ^= static_cast<uint8_t>(0x5A + pos);
      WriteFile(src, bytes);
      std::error_code ec;
      // The existence check below speaks for this round only if the result of the last accepted
      // one is gone. The error code form keeps a failed removal from throwing.
      fs::remove(dst, ec);
      const int info = OrthikGetInfo(src.c_str(), nullptr, nullptr, 0);
      const Op op = kAllOps[pos % 5];
      // Equality in both directions: the check may neither promise a transform that then fails nor
      // refuse a file that a transform would take.
      ASSERT_EQ(Apply(op, src, dst), info) << "byte " << pos << ", " << OpName(op);
      ASSERT_EQ(FileExists(dst), info == 1);
      if (info == 1) {
        ++accepted;
        EXPECT_TRUE(DecodePixels(ReadFile(dst)).ok) << "byte " << pos;
      } else {
        ++refused;
      }
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
  // The source, and the destination if the last round was accepted; a third name would be a
  // leftover.
  EXPECT_EQ(Listing(dir.path()).size(), size_t(FileExists(dst) ? 2 : 1));
}

// ---------------------------------------------------------------------------

TEST(OrthikFiles, TransformsAFileInPlace) {
  TempDir dir;
  const std::string path = dir.File("photo.jpg");
  const Bytes jpeg = Encode(67, 45, TJSAMP_420);
  WriteFile(path, jpeg);
  // A mode unlikely to be the default, so that keeping it can be told from creating a new file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(OrthikRotate(path.c_str(), path.c_str(), 90), 1);
  const Bytes rotated = ReadFile(path);
  Header hd;
  ASSERT_TRUE(ReadHeader(rotated, &hd));
  // Of 45 rows the 13 past the last whole MCU are dropped, and the remaining 32 become the width;
  // the 67 columns become the height, partial MCU included.
  EXPECT_EQ(hd.w, 32);
  EXPECT_EQ(hd.h, 67);
  ExpectMoved(jpeg, rotated, Op::kRot90);
  EXPECT_EQ(ModeOf(path), 0640) << "replacing a file keeps its permissions";
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"photo.jpg"});
}

TEST(OrthikFiles, ReplacesAnExistingDestinationWhole) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes jpeg = Encode(64, 48, TJSAMP_444);
  WriteFile(src, jpeg);
  WriteFile(dst, Bytes(200000, 0xEE));  // longer than the result: nothing of it may remain
  // The mode is that of the old destination, not of the source, and must outlast the replacement
  // of the contents.
  ASSERT_EQ(::chmod(dst.c_str(), 0600), 0);
  ASSERT_EQ(OrthikVFlip(src.c_str(), dst.c_str()), 1);
  const Bytes result = ReadFile(dst);
  EXPECT_LT(result.size(), 200000u);
  ExpectMoved(jpeg, result, Op::kVFlip);
  EXPECT_EQ(ModeOf(dst), 0600);
  EXPECT_EQ(ReadFile(src), jpeg);
}

TEST(OrthikFiles, FailsCleanlyWhereTheDestinationCannotBeWritten) {
  TempDir dir;
  const std::string src = dir.File("src.jpg");
  const Bytes jpeg = Encode(64, 48, TJSAMP_420);
  WriteFile(src, jpeg);
  // A real directory, so that two of the targets below exist but cannot be replaced by a file.
  fs::create_directory(dir.File("sub"));
  const std::string targets[] = {
      dir.File("no/such/dir/out.jpg"),  // directory missing
      dir.File("sub"),                  // a directory
      dir.File("sub/"),                 // names no file
      "",
  };
  for (const std::string& t : targets) {
    EXPECT_EQ(OrthikHFlip(src.c_str(), t.c_str()), 0) << t;
  }
  // The directory must survive and stay empty: a temporary file made inside it would show here,
  // one beside the source in the listing.
  EXPECT_TRUE(fs::is_directory(dir.File("sub")));
  EXPECT_TRUE(fs::is_empty(dir.File("sub")));
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"src.jpg", "sub"}));
  EXPECT_EQ(ReadFile(src), jpeg);
}

TEST(OrthikFiles, LeavesFilesThatAnotherOpenHolds) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes jpeg = Encode(64, 48, TJSAMP_420);
  WriteFile(src, jpeg);
  WriteFile(dst, {1, 2, 3});
  {
    // Even a reader of the destination keeps it from being replaced. The scope closes the holder
    // before the next part begins.
    CFile holder;
    ASSERT_TRUE(holder.Open(dst.c_str(), CFile::modeRead));
    EXPECT_EQ(OrthikHFlip(src.c_str(), dst.c_str()), 0);
    EXPECT_EQ(ReadFile(dst), (Bytes{1, 2, 3}));
  }
  {
    CFile holder;
    ASSERT_TRUE(holder.Open(src.c_str(), CFile::modeReadWrite));  // a writer holds the source
    // While a writer holds the source its contents may change, so check and transform alike refuse
    // it.
    EXPECT_EQ(OrthikGetInfo(src.c_str(), nullptr, nullptr, 0), 0);
    EXPECT_EQ(OrthikHFlip(src.c_str(), dst.c_str()), 0);
  }
  // Still the three bytes from the start: neither refused call touched the destination.
  EXPECT_EQ(ReadFile(dst), (Bytes{1, 2, 3}));
  {
    CFile reader;  // another reader of the source does not keep it from being read
    ASSERT_TRUE(reader.Open(src.c_str(), CFile::modeRead));
    EXPECT_EQ(OrthikHFlip(src.c_str(), dst.c_str()), 1);
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"src.jpg", "dst.jpg"}));
  // The destination now holds the result of the call before, and with no holder left it can be
  // replaced again.
  EXPECT_EQ(OrthikHFlip(src.c_str(), dst.c_str()), 1) << "free again once closed";
}

TEST(OrthikRotate, RefusesAnglesOtherThanQuarterTurns) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  WriteFile(src, Encode(64, 48, TJSAMP_420));
  // Angles are not reduced modulo 360: 450 is not taken as 90, nor -90 as 270. 0 and 360 are
  // refused too, not answered with a plain copy.
  for (int angle : {0, 45, -90, 360, 450, 540, 89, 91, 271}) {
    EXPECT_EQ(OrthikRotate(src.c_str(), dst.c_str(), angle), 0) << angle;
  }
  EXPECT_FALSE(FileExists(dst));
}

}  // namespace
}  // namespace tsk::test
