// Writes the seed inputs of the fuzz targets, built with the fixture
// builder rather than kept as opaque files:
//
//   <out>/jpeg/     small image files for the handle and TIFF targets: camera
//                   samples in both byte orders, with and without thumbnail,
//                   clip and sub-directories, and the hostile shapes (cycles,
//                   self-pointing and overlapping directories, counts and
//                   values past the end, runs of empty segments, ...)
//   <out>/large/    the worst cases by size (65535-entry directories, long
//                   chains, thousands of segments): replayed by the test
//                   suite, too large to seed a fuzzer with
//   <out>/profile/  profile and camera data files for the profile target
//   <out>/faults/   samples behind a four-byte choice of the failing
//                   operation, for the faults target
//   <out>/outputs/  destination kinds, writers and fault schedules for the
//                   outputs target
//   <out>/zone/     compiled zone files built here and, where the system has
//                   them, a few of its own zone database
//   <out>/heif/, png/, webp/, tifffile/
//                   the camera sample's TIFF block in each container's
//                   layouts, for the container targets
//
// Usage: tessark_fuzz_seeds <out>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builder/container_builder.h"
#include "builder/flashpix_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "builder/tiff_builder.h"
#include "builder/wave.h"
#include "builder/zone_file_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace tsk::build;

fs::path g_out;

void Put(const char* dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(g_out / dir);
  std::ofstream f(g_out / dir / name, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write seed " + name);
}

void PutText(const std::string& name, const std::string& text) { Put("profile", name, Bytes(text.begin(), text.end())); }

const char* Suffix(Order o) { return o == Order::kLittle ? "-ii" : "-mm"; }

void Patch(Bytes& b, size_t at, const Bytes& with) { std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at)); }

// Offset of the TIFF header in a file built as SOI + Exif APP1 + ...
constexpr size_t kTiffAt = 2 + 4 + 6;

// A TIFF block with camera fields and a small fake thumbnail in IFD1.
TiffBuilder Camera(Order o) {
  TiffBuilder t(o);
  AddCameraFields(t, CameraFields());
  t.ifd1().Short(259, 6);
  Bytes thumb = {0xFF, 0xD8, 0xFF, 0xD9};
  t.Thumbnail(thumb);
  return t;
}

// SOI, an Exif APP1 segment with the first `inSegment` bytes of tiff, the
// rest of tiff after the segment (reached by TIFF offsets all the same),
// then the fake image body.
Bytes SplitExif(const Bytes& tiff, size_t inSegment) {
  Bytes head(tiff.begin(), tiff.begin() + static_cast<long>(std::min(inSegment, tiff.size())));
  Bytes jpeg = JpegBuilder().Exif(head).bytes();
  jpeg.insert(jpeg.end(), tiff.begin() + static_cast<long>(head.size()), tiff.end());
  Bytes body = FakeImageBody();
  jpeg.insert(jpeg.end(), body.begin(), body.end());
  return jpeg;
}

void Samples() {
  for (Order o : {Order::kLittle, Order::kBig}) {
    SampleOptions s;
    s.order = o;
    s.width = 48;
    s.height = 32;
    Put("jpeg", std::string("sample") + Suffix(o) + ".jpg", MakeSampleJpeg(s));
    SampleOptions bare = s;
    bare.thumbnail = bare.clip = false;
    Put("jpeg", std::string("sample-bare") + Suffix(o) + ".jpg", MakeSampleJpeg(bare));
    SampleOptions shortDims = s;
    shortDims.dimensionsAsShort = true;
    shortDims.clip = false;
    Put("jpeg", std::string("sample-short-dims") + Suffix(o) + ".jpg", MakeSampleJpeg(shortDims));
    SampleOptions noSub = s;
    noSub.exifIfd = noSub.gpsIfd = false;
    Put("jpeg", std::string("sample-no-subdirs") + Suffix(o) + ".jpg", MakeSampleJpeg(noSub));
    // A turned photo with a real thumbnail: applying its Orientation edits
    // the Exif block and transforms the thumbnail too.
    TiffBuilder turned(o);
    CameraFields fields;
    fields.width = 40;
    fields.height = 24;
    AddCameraFields(turned, fields);
    turned.ifd0().Short(274, 6);
    turned.Thumbnail(EncodeTestImage(16, 16));
    Put("jpeg", std::string("turned") + Suffix(o) + ".jpg",
        InsertAfterSoi(DropApp0(EncodeTestImage(40, 24)), ExifSegment(turned.Build())));
    // A camera file with a preview after the end, indexed by an MPF segment
    // in this byte order, and bytes after the preview that no index lists.
    Put("jpeg", std::string("previews") + Suffix(o) + ".jpg",
        WithPreviews(EncodeTestImage(40, 24), {EncodeTestImage(24, 16)}, o == Order::kBig, {'t', 'a', 'i', 'l'}));
  }
  // JFXX thumbnails after the JFIF segment: JPEG-coded and RGB.
  {
    const Bytes picture = EncodeTestImage(40, 24);
    const Bytes rgb = {3, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    Bytes j(picture.begin(), picture.begin() + 20);
    for (const Bytes& seg : {JfxxSegment(0x10, EncodeTestImage(16, 8)), JfxxSegment(0x13, rgb)})
      j.insert(j.end(), seg.begin(), seg.end());
    j.insert(j.end(), picture.begin() + 20, picture.end());
    Put("jpeg", "jfxx.jpg", j);
  }
  SampleOptions jfif;
  jfif.width = 48;
  jfif.height = 32;
  jfif.jfif = true;
  Bytes j = MakeSampleJpeg(jfif);
  Put("jpeg", "sample-jfif.jpg", j);
  Put("jpeg", "sample-truncated.jpg", Bytes(j.begin(), j.begin() + static_cast<long>(j.size() / 3)));
  // Frame headers that claim more than the picture holds, around the
  // transform's memory limits: 4000x3000 (over the fuzz runs' 16 MB) and
  // 65535x65535 (over the default 1 GiB).
  for (const auto [w, h] : {std::pair{4000, 3000}, std::pair{65535, 65535}}) {
    Bytes b = EncodeTestImage(16, 16);
    for (size_t i = 2; i + 8 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        Patch(b, i + 5, {uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8), uint8_t(w)});
        break;
      }
    Put("jpeg", "frame-claims-" + std::to_string(w) + "x" + std::to_string(h) + ".jpg", b);
  }
}

void Structures() {
  for (Order o : {Order::kLittle, Order::kBig}) {
    const std::string sfx = Suffix(o);
    TiffLayout l;
    TiffBuilder cam = Camera(o);
    const Bytes tiff = cam.Build(&l);
    Put("jpeg", "camera" + sfx + ".jpg", ExifJpeg(tiff));

    // IFD1's pointer tag hidden (entry 1 of IFD1 renamed to 10).
    Bytes hidden = ExifJpeg(tiff);
    Patch(hidden, kTiffAt + l.ifd1 + 2 + 12, cam.ifd0().U16(10));
    Put("jpeg", "camera-hidden-thumb" + sfx + ".jpg", hidden);

    // IFD1 points back to IFD0; IFD0 points to itself.
    const size_t ifd0Next = l.ifd0 + 2 + 12 * (cam.ifd0().entries().size() + 1) ;  // + the Exif pointer
    Bytes cycle = tiff;
    const size_t ifd1Next = l.ifd1 + 2 + 12 * 3;
    Patch(cycle, ifd1Next, cam.ifd0().U32(l.ifd0));
    Put("jpeg", "cycle-ifd1-to-ifd0" + sfx + ".jpg", ExifJpeg(cycle));
    Bytes self = tiff;
    Patch(self, ifd0Next, cam.ifd0().U32(l.ifd0));
    Put("jpeg", "ifd0-points-to-itself" + sfx + ".jpg", ExifJpeg(self));

    // The Exif pointer aims at IFD0, and past the end.
    TiffBuilder sub(o);
    sub.ifd0().Ascii(271, "ACME").Long(34665, 8).Long(34853, 0xFFFFFF00u);
    Put("jpeg", "subdirs-overlap-and-past-end" + sfx + ".jpg", ExifJpeg(sub.Build()));

    // An entry count of 65535 in a file that holds three entries.
    TiffBuilder few(o);
    few.ifd0().Short(1, 1).Short(2, 2).Short(3, 3);
    TiffLayout fl;
    Bytes fewTiff = few.Build(&fl);
    Patch(fewTiff, fl.ifd0, few.ifd0().U16(65535));
    Put("jpeg", "count-65535-short-file" + sfx + ".jpg", ExifJpeg(fewTiff));

    // Values that point past the end, or claim more than the file holds.
    TiffBuilder past(o);
    past.ifd0().Ascii(271, "ACME Optical").Raw(272, kAscii, 0x7FFFFFFF, 8);
    past.exif()
        .Raw(33434, kRational, 1, 0xFFFFFFF0u)
        .Raw(33437, kRational, 0x20000001, 8)
        .Raw(36867, kAscii, 20, 0x00FFFFFF)
        .Raw(37386, kSRational, 0xFFFFFFFF, 16)
        .Raw(37378, 13, 100, 8)
        .Raw(37377, 0xFFFF, 3, 8)
        .Raw(40962, kShort, 1, 0xFFFFFFFFu);
    past.ifd1().Long(513, 0xFFFFFF00u).Long(514, 0x7FFFFFFF);
    Put("jpeg", "values-past-the-end" + sfx + ".jpg", ExifJpeg(past.Build()));

    // A thumbnail whose length runs past the end of the file.
    TiffBuilder longThumb = Camera(o);
    longThumb.ifd1().Long(514, 100000);
    Put("jpeg", "thumbnail-past-the-end" + sfx + ".jpg", ExifJpeg(longThumb.Build()));

    // Short and odd values: a date without its terminator, a truncated date,
    // zero denominators, a make in IFD1 only, duplicated tags.
    TiffBuilder odd(o);
    odd.ifd0().Short(274, 1);
    odd.ifd1().Ascii(271, "Zed").Ascii(272, "Z1");
    odd.exif()
        .Data(36867, kAscii, 19, Bytes{'2', '0', '2', '4', ':', '1', '3', ':', '0', '1', ' ', '0', '0', ':', '0', '0', ':', '0', '0'})
        .Ascii(36867, "1969:12:31 23:59:59")
        .Rational(33434, 1, 0)
        .Rational(33437, 0, 0)
        .SRational(37380, -1, 0)
        .Data(37386, kByte, 6, Bytes{1, 2, 3, 4, 5, 6})
        .Short(40962, 640);
    Put("jpeg", "odd-values" + sfx + ".jpg", ExifJpeg(odd.Build()));
  }

  // Segment shapes.
  const Bytes tiff = Camera(Order::kLittle).Build();
  Put("jpeg", "xmp-before-exif.jpg", JpegBuilder().Add(XmpSegment()).Exif(tiff).Body().bytes());
  Put("jpeg", "only-xmp.jpg", JpegBuilder().Add(XmpSegment()).Body().bytes());
  Bytes magic = ExifJpeg(tiff);
  magic[kTiffAt + 2] = 43;
  Put("jpeg", "magic-43.jpg", magic);
  Bytes shortSeg = ExifJpeg(tiff);
  shortSeg[4] = 0;
  shortSeg[5] = 0;  // length 0: a step of 2 bytes
  Put("jpeg", "segment-length-0.jpg", shortSeg);
  JpegBuilder empties;
  for (int i = 0; i < 500; ++i) empties.Add({0xFF, 0xE0, 0x00, 0x02});
  Put("jpeg", "empty-segments.jpg", empties.Exif(tiff).Body().bytes());
  Put("jpeg", "soi-only.jpg", {0xFF, 0xD8});
  Put("jpeg", "exif-header-only.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0, 0});

  // Sound clips: in one segment, split over several, a near miss, a count
  // of 2, a RIFF size past the end.
  const Bytes wave = MakeWave();
  auto clip = [&](const char* name, const ClipOptions& o) {
    Put("jpeg", name, JpegBuilder().Exif(tiff).Add(FlashPixClip(wave, o)).Body().bytes());
  };
  clip("clip.jpg", {});
  ClipOptions split;
  split.maxSegmentData = 1000;
  clip("clip-split.jpg", split);
  ClipOptions miss;
  miss.nearMiss = true;
  clip("clip-rifg.jpg", miss);
  ClipOptions two;
  two.count = 2;
  clip("clip-count-2.jpg", two);
  ClipOptions third;
  third.segmentsBefore = 2;
  clip("clip-third-segment.jpg", third);
  ClipOptions late;
  late.segmentsBefore = 3;
  clip("clip-beyond-the-count.jpg", late);
  ClipOptions huge;
  huge.riffSize = 0xFFFFFFFFu;
  clip("clip-riff-size-past-the-end.jpg", huge);
}

// The worst cases by size.
void Large() {
  for (Order o : {Order::kLittle, Order::kBig}) {
    // A directory of 65535 entries, most of it after the APP1 segment.
    TiffBuilder t(o);
    for (uint32_t i = 0; i < 65535; ++i) t.ifd0().Short(static_cast<uint16_t>(i), static_cast<uint16_t>(i));
    Put("large", std::string("dir-65535-entries") + Suffix(o) + ".jpg", SplitExif(t.Build(), 60000));
  }
  {
    // 16000 directories of no entries, each overlapping the next by two
    // bytes: the one at 8 + 4k holds count 0 and next 8 + 4(k + 1), whose
    // upper half is the next one's count.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    for (uint32_t k = 0; k < 16000; ++k) {
      const uint32_t next = 8 + 4 * (k + 1);
      tiff.insert(tiff.end(), {0, 0, uint8_t(next), uint8_t(next >> 8)});
    }
    tiff.insert(tiff.end(), {0, 0, 0, 0, 0, 0});
    Put("large", "chain-overlapping-16000.jpg", SplitExif(tiff, 60000));
  }
  {
    // 4000 distinct directories of one entry each, one after the other.
    TiffBuilder fmt(Order::kBig);
    Bytes tiff = {'M', 'M', 0, 42, 0, 0, 0, 8};
    for (uint32_t k = 0; k < 4000; ++k) {
      const uint32_t at = static_cast<uint32_t>(tiff.size());
      auto put = [&](const Bytes& b) { tiff.insert(tiff.end(), b.begin(), b.end()); };
      put(fmt.ifd0().U16(1));
      put(fmt.ifd0().U16(271));
      put(fmt.ifd0().U16(kAscii));
      put(fmt.ifd0().U32(4));
      put({'A', 'B', 'C', 0});
      put(fmt.ifd0().U32(k + 1 < 4000 ? at + 18 : 0));
    }
    Put("large", "chain-4000.jpg", SplitExif(tiff, 60000));
  }
  {
    // 20000 empty APP2 segments before the Exif segment, and as many APP0.
    for (uint8_t marker : {0xE0, 0xE2}) {
      JpegBuilder b;
      for (int i = 0; i < 20000; ++i) b.Add({0xFF, marker, 0x00, 0x02});
      Put("large", marker == 0xE0 ? "segments-20000-app0.jpg" : "segments-20000-app2.jpg",
          b.Exif(Camera(Order::kLittle).Build()).Body().bytes());
    }
  }
}

// Samples with the four bytes that choose the faults target's failure: the
// kind of operation (in the order of the tests' list of file operations:
// open, read, write, seek, length, flush, close, allocation, rename,
// remove, link, set mode, directory flush, stat, directory), its number,
// the fault (short, empty, error, no memory).
void Faults() {
  SampleOptions s;
  s.width = 32;
  s.height = 24;
  const Bytes sample = MakeSampleJpeg(s);
  const struct {
    uint8_t op, n, fault;
    const char* name;
  } picks[] = {
      {1, 3, 0, "walk-read-short"},   {1, 40, 2, "load-read-error"},  {3, 14, 2, "load-seek-error"},
      {2, 0, 2, "first-write-error"}, {2, 1, 0, "second-write-short"}, {6, 2, 2, "close-error"},
      {7, 1, 3, "allocation"},        {0, 5, 2, "open-error"},         {8, 0, 2, "rename-error"},
  };
  for (const auto& p : picks) {
    Bytes b = {p.op, p.n, 0, p.fault};
    b.insert(b.end(), sample.begin(), sample.end());
    Put("faults", std::string(p.name) + ".bin", b);
  }
}

void Profiles() {
  PutText("factor.ini", "[Tessark]\nE35mmConvertFactor=1.60\n");
  PutText("factor-crlf-bom-quotes.ini", "\xEF\xBB\xBF; user profile\r\n[tessark]\r\n  E35mmConvertFactor = \"4.8\"  \r\n");
  PutText("duplicates.ini",
          "E35mmConvertFactor=9\n[Tessark]\nOther=1\n[Other]\nE35mmConvertFactor=2\n[Tessark]\nE35mmConvertFactor=3\n");
  PutText("broken-lines.ini", "[Tessark\nE35mmConvertFactor=7\n[]\n=x\nno equals sign\n#E35mmConvertFactor=1\n[Tessark]");
  PutText("cameras.ini",
          "[FactorFor35mm]\nVersion=1\nTotalItemNo=3\n"
          "[Camera0]\nManufacturer=acme\nMake=x100\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n"
          "[Camera1]\nManufacturer=acme\nMake=x200\nConversionFactor=600\nMinFocalLength=7\nMaxFocalLength=21\n"
          "[Camera2]\nManufacturer=zed\nMake=z1\nConversionFactor=153\nMinFocalLength=5\nMaxFocalLength=50\n");
  PutText("cameras-huge-count.ini",
          "[FactorFor35mm]\nTotalItemNo=2147483647\n[Camera000]\nManufacturer=a\n"
          "[Camera2147483646]\nManufacturer=a\nMake=b\nConversionFactor=1\nMinFocalLength=1\nMaxFocalLength=1\n"
          "[CAMERA5]\nManufacturer=c\nMake=d\nConversionFactor=-5\nMinFocalLength=99999999999\nMaxFocalLength=1\n");
  PutText("cameras-version-2.ini", "[FactorFor35mm]\r\nVersion=2\r\nTotalItemNo=1\r\n[Camera0]\r\nManufacturer=acme");
}

// The outputs target: every destination kind with every writer, with no
// fault, with one at each stage of a write (the first open, the first
// write, the flush, the naming, the rename, a directory made) and with two
// at once (a failed write whose directory cannot be removed among them); alternately with and without unnamed temporary files, and the
// path spelled three ways. See outputs_fuzzer.cpp for the layout.
void Outputs() {
  // {op, n, fault}: op and fault index the target's tables.
  const std::vector<std::vector<std::array<uint8_t, 3>>> schedules = {
      {}, {{0, 1, 0}}, {{2, 0, 0}}, {{2, 0, 1}}, {{5, 0, 0}}, {{10, 0, 0}},
      {{8, 0, 0}}, {{14, 0, 0}}, {{9, 0, 0}, {12, 0, 0}}, {{1, 2, 1}, {11, 0, 0}},
      {{2, 0, 0}, {14, 2, 0}},  // a failed write whose directory cannot be removed
  };
  const std::string name = "varneo32.ini";
  static const char kEntry[] = "Tessark\0E35mmConvertFactor\0" "4.80";
  const std::string entry(kEntry, sizeof kEntry - 1);
  int i = 0;
  for (uint8_t kind = 0; kind < 12; ++kind)
    for (uint8_t writer = 0; writer < 6; ++writer)
      for (size_t s = 0; s < schedules.size(); ++s) {
        const uint8_t how = static_cast<uint8_t>((s & 1) | ((s % 3) << 1) | (kind & 1) << 3);
        Bytes b = {kind, writer, how, static_cast<uint8_t>(schedules[s].size())};
        for (const auto& f : schedules[s]) b.insert(b.end(), f.begin(), f.end());
        b.push_back(static_cast<uint8_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        const std::string rest = writer == 1 ? entry : "new bytes";
        b.insert(b.end(), rest.begin(), rest.end());
        Put("outputs", "output-" + std::to_string(i++) + ".bin", b);
      }
}

}  // namespace

// The same TIFF block in every layout of each container.
void Containers() {
  for (Order o : {Order::kLittle, Order::kBig}) {
    TiffBuilder tiff(o);
    AddCameraFields(tiff, CameraFields());
    tiff.Thumbnail(EncodeTestImage(8, 8));
    const Bytes block = tiff.Build();
    const std::string s = Suffix(o);
    Put("tifffile", "tiff" + s + ".tif", block);
    Put("tifffile", "bigtiff" + s + ".tif", tiff.BuildBig());
    const char* magic = o == Order::kLittle ? "IIRO" : "MMOR";
    Put("tifffile", "orf" + s + ".orf", WithTiffMagic(block, magic));
    if (o == Order::kLittle) Put("tifffile", "rw2.rw2", WithTiffMagic(block, "IIU\0"));
    for (int v = 0; v <= 2; ++v) {
      HeifOptions h;
      h.ilocVersion = v;
      Put("heif", "iloc" + std::to_string(v) + s + ".heic", HeifWithExif(block, h));
      if (v == 0) continue;
      h.inIdat = true;
      h.extents = 2;
      h.infeVersion = v == 2 ? 3 : 2;
      Put("heif", "idat" + std::to_string(v) + s + ".heic", HeifWithExif(block, h));
    }
    HeifOptions avif;
    avif.brand = "avif";
    avif.noOffset = true;
    avif.largeMdat = true;
    Put("heif", "avif" + s + ".avif", HeifWithExif(block, avif));
    const std::pair<const char*, PngForm> forms[] = {{"exif", PngForm::kExif}, {"text", PngForm::kText},
                                                     {"ztxt", PngForm::kZtxt}, {"itxt", PngForm::kItxt},
                                                     {"app1", PngForm::kApp1Text}};
    for (const auto& [name, form] : forms) Put("png", std::string(name) + s + ".png", PngWithExif(block, form));
    Put("webp", "exif" + s + ".webp", WebpWithExif(block, o == Order::kBig));
  }
}

// Zone files: steady, seasonal with either closing rule, version 1 alone,
// and copies of the system's files for real shapes (fat and slim ones).
void Zones() {
  const ZoneKind cet{3600, false, "CET"}, cest{7200, true, "CEST"}, lmt{561, false, "LMT"};
  auto put = [](const std::string& name, const std::string& text) { Put("zone", name, Bytes(text.begin(), text.end())); };
  put("steady", ZoneFileBytes(ZoneSpec{{cet}, {}, "CET-1"}));
  ZoneSpec seasons{{lmt, cet, cest}, {{-2422051200, 1}, {986086800, 2}, {1004230800, 1}}, "CET-1CEST,M3.5.0,M10.5.0/3"};
  put("seasons", ZoneFileBytes(seasons));
  seasons.rule = "CET-1";
  put("seasons-steady-rule", ZoneFileBytes(seasons));
  seasons.versionOne = true;
  put("version-one", ZoneFileBytes(seasons));
  for (const char* name : {"UTC", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Africa/Casablanca"}) {
    std::ifstream f(std::string("/usr/share/zoneinfo/") + name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.good() || f.eof()) {
      std::string file = name;
      for (char& c : file) if (c == '/') c = '-';
      if (!text.empty()) put("system-" + file, text);
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  g_out = argv[1];
  try {
    Samples();
    Structures();
    Large();
    Profiles();
    Faults();
    Outputs();
    Containers();
    Zones();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
