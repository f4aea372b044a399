// Images of other containers (TIFF and raw files, HEIF, PNG, WebP): the same
// TIFF block gives the same answers as in a JPEG, JPEG-only operations
// refuse them without writing, and damaged containers fail cleanly.
#include <algorithm>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/fault_env.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

using build::Order;

// Camera fields, GPS, Interop and an IFD1 JPEG thumbnail, all inside the
// block.
Bytes CameraBlock(Order order, bool big = false) {
  // The order reaches the builder once, here, so II and MM blocks come from the same calls and
  // hold the same fields.
  build::TiffBuilder tiff(order);
  build::AddCameraFields(tiff, build::CameraFields());
  // Orientation 6, GPS latitude 48° 51' 24.12" (2412/100) and the Interop index R98 give IFD0, GPS
  // and Interop each a value that AnswersAndTags reads back by tag number.
  tiff.ifd0().Short(274, 6);
  tiff.gps().Data(1, build::kAscii, 2, {'N', 0});
  tiff.gps().Data(2, build::kRational, 3, build::Rationals(tiff.gps(), {{48, 1}, {51, 1}, {2412, 100}}));
  tiff.interop().Data(1, build::kAscii, 4, {'R', '9', '8', 0});
  tiff.Thumbnail(build::EncodeTestImage(16, 16));
  // Both forms are built from the same fields; only the file layout differs, which lets a BigTIFF
  // be compared with a JPEG that carries the classic block.
  return big ? tiff.BuildBig() : tiff.Build();
}

// One image to open and what it must match. The name is more than a trace label: the comparison
// test looks for the prefix "bigtiff" in it, so a renamed entry can change how its answers are
// compared.
struct Wrapped {
  std::string name;
  int container;
  Bytes bytes;
  Bytes block;  // the block as a JPEG carries it
};

// Builds 31 images: five forms in both byte orders, four TIFF headers with other magic, ten HEIF
// layouts, five PNG text profiles, and two more PNG and WebP variants. An entry added here is also
// cut short at many lengths by EveryCutShortFileEndsCleanly, so its size adds to that test's run
// time.
std::vector<Wrapped> EveryWrapping() {
  std::vector<Wrapped> w;
  for (Order order : {Order::kLittle, Order::kBig}) {
    const Bytes block = CameraBlock(order);
    const std::string o = order == Order::kLittle ? " II" : " MM";
    w.push_back({"tiff" + o, TSK_CONTAINER_TIFF, block, block});
    // The image is a BigTIFF, but the block kept for the reference JPEG is the classic one with
    // the same fields.
    w.push_back({"bigtiff" + o, TSK_CONTAINER_TIFF, CameraBlock(order, true), block});
    w.push_back({"heif iloc 0" + o, TSK_CONTAINER_HEIF, build::HeifWithExif(block), block});
    w.push_back({"png eXIf" + o, TSK_CONTAINER_PNG, build::PngWithExif(block, build::PngForm::kExif), block});
    w.push_back({"webp" + o, TSK_CONTAINER_WEBP, build::WebpWithExif(block), block});
  }
  // The variants below use one byte order each: II for the PNG and WebP ones, MM for the HEIF
  // ones. The plain form of each container has already been added in both orders above.
  const Bytes ii = CameraBlock(Order::kLittle), mm = CameraBlock(Order::kBig);
  // Only the image gets the other magic. The block beside it keeps the ordinary TIFF header, so
  // the reference JPEG is a normal one and the answers must not depend on the magic.
  w.push_back({"orf IIRO", TSK_CONTAINER_TIFF, build::WithTiffMagic(ii, "IIRO"), ii});
  w.push_back({"orf IIRS", TSK_CONTAINER_TIFF, build::WithTiffMagic(ii, "IIRS"), ii});
  w.push_back({"orf MMOR", TSK_CONTAINER_TIFF, build::WithTiffMagic(mm, "MMOR"), mm});
  w.push_back({"rw2 IIU", TSK_CONTAINER_TIFF, build::WithTiffMagic(ii, "IIU\0"), ii});
  struct Heif {
    const char* name;
    build::HeifOptions options;
  };
  // Starts from default options and lets the case change them, so each row below states only how
  // it differs from the plain HEIF.
  const auto heif = [](auto set) {
    build::HeifOptions o;
    set(o);
    return o;
  };
  const Heif heifs[] = {
      {"heif iloc 1", heif([](auto& o) { o.ilocVersion = 1; })},
      {"heif iloc 1 base offset", heif([](auto& o) { o.ilocVersion = 1, o.baseOffset = true; })},
      {"heif iloc 1 idat", heif([](auto& o) { o.ilocVersion = 1, o.inIdat = true; })},
      {"heif iloc 2 infe 3", heif([](auto& o) { o.ilocVersion = 2, o.infeVersion = 3; })},
      {"heif two extents", heif([](auto& o) { o.ilocVersion = 1, o.extents = 2; })},
      {"heif two extents in idat", heif([](auto& o) { o.ilocVersion = 2, o.inIdat = true, o.extents = 2; })},
      {"heif offset 0, no signature", heif([](auto& o) { o.signature = false; })},
      {"heif signature, no offset", heif([](auto& o) { o.noOffset = true; })},
      {"heif 64-bit mdat, meta first", heif([](auto& o) { o.largeMdat = true, o.metaFirst = true; })},
      {"avif", heif([](auto& o) { o.brand = "avif"; })},
  };
  for (const Heif& h : heifs) w.push_back({h.name, TSK_CONTAINER_HEIF, build::HeifWithExif(mm, h.options), mm});
  const std::pair<const char*, build::PngForm> pngs[] = {
      {"png tEXt profile", build::PngForm::kText},      {"png zTXt profile", build::PngForm::kZtxt},
      {"png iTXt profile", build::PngForm::kItxt},      {"png iTXt plain profile", build::PngForm::kItxtPlain},
      {"png APP1 profile", build::PngForm::kApp1Text},
  };
  for (const auto& [name, form] : pngs) w.push_back({name, TSK_CONTAINER_PNG, build::PngWithExif(ii, form), ii});
  w.push_back({"png eXIf after IDAT", TSK_CONTAINER_PNG, build::PngWithExif(ii, build::PngForm::kExif, true), ii});
  w.push_back({"webp with signature", TSK_CONTAINER_WEBP, build::WebpWithExif(ii, true), ii});
  return w;
}

// Every answer of every query, and the bytes of tags of every directory.
// The reports are left out: a JPEG without a clip reports the clip's
// extraction, an image of another container refuses it without a report.
std::vector<std::string> AnswersAndTags(void* handle, const std::string& scratch) {
  // The last argument, false, is what leaves the reports out. The scratch path is for queries that
  // write a file.
  std::vector<std::string> out = Answers(handle, scratch, false);
  // At least one tag from each of the five directories. Tags 513 and 514 are the thumbnail's
  // offset and length; 513 is a position within the block, so its value depends on the layout and
  // not only on the content.
  const std::pair<int, unsigned> tags[] = {{TSK_DIR_IFD0, 271}, {TSK_DIR_IFD0, 274},  {TSK_DIR_EXIF, 33434},
                                           {TSK_DIR_EXIF, 37386}, {TSK_DIR_GPS, 2},   {TSK_DIR_INTEROP, 1},
                                           {TSK_DIR_IFD1, 513},  {TSK_DIR_IFD1, 514}};
  for (const auto& [dir, tag] : tags) {
    // The text is built from the returned length and not up to a zero byte, so binary values are
    // compared whole: GPS latitude is three rationals of 8 bytes, 24 in all. The result is part of
    // the line, which tells a failed read from an empty value.
    unsigned char bytes[64] = {};
    size_t length = 0;
    const int ok = tskExifGetTagBytes(handle, dir, tag, bytes, sizeof bytes, &length);
    out.push_back("tag " + std::to_string(dir) + "/" + std::to_string(tag) + ": " + std::to_string(ok) + " " +
                  std::string(reinterpret_cast<char*>(bytes), length));
  }
  return out;
}

TEST(Containers, TheSameTiffBlockAnswersAsInAJpeg) {
  TempDir dir;
  for (const Wrapped& w : EveryWrapping()) {
    SCOPED_TRACE(w.name);
    // The reference is made anew from each entry's own block, since the byte order, and with it
    // the raw tag bytes, differs between entries.
    const Bytes jpeg = build::ExifJpeg(w.block);
    void* reference = nullptr;
    ASSERT_TRUE(tskExifOpenMemory(jpeg.data(), jpeg.size(), 1, &reference));
    const std::vector<std::string> expected = AnswersAndTags(reference, dir.File("jpeg"));
    tskExifGetDataEnd(reference);

    // From memory and from a file.
    const std::string path = dir.File("image");
    WriteFile(path, w.bytes);
    for (bool fromFile : {false, true}) {
      SCOPED_TRACE(fromFile ? "file" : "memory");
      void* handle = nullptr;
      ErrorCapture errors;
      // A failed ASSERT leaves the whole test at once, so the calls below never run on a handle
      // that was not opened.
      ASSERT_TRUE(fromFile ? tskExifOpenImage(path.c_str(), 1, &handle)
                           : tskExifOpenImageMemory(w.bytes.data(), w.bytes.size(), 1, &handle));
      int container = 0;
      ASSERT_TRUE(tskExifGetContainer(handle, &container));
      EXPECT_EQ(container, w.container);
      EXPECT_EQ(tskExifIsExifFile(handle), 1);
      EXPECT_EQ(tskExifHasDCFThumb(handle), 1);
      std::vector<std::string> answers = AnswersAndTags(handle, dir.File("other"));
      // A BigTIFF's directories are read from a block written anew: the
      // thumbnail's offset is its place there, the bytes it points to the same.
      if (w.name.rfind("bigtiff", 0) == 0) {
        // Works on a copy because expected is used again for the pass from the file. The line is
        // dropped from both lists, or they would differ in length. "tag 1/513:" is the text
        // AnswersAndTags makes for directory 1, tag 513; it must follow any change of that format.
        // The length, tag 514, is still compared.
        std::vector<std::string> want = expected;
        for (auto* v : {&answers, &want})
          v->erase(std::remove_if(v->begin(), v->end(), [](const std::string& a) { return a.rfind("tag 1/513:", 0) == 0; }),
                   v->end());
        EXPECT_EQ(answers, want);
      } else {
        EXPECT_EQ(answers, expected);
      }
      EXPECT_TRUE(tskExifGetDataEnd(handle));
    }
  }
}

TEST(Containers, AJpegOpensAsThroughGetDataBegin) {
  TempDir dir;
  const Bytes jpeg = build::ExifJpeg(CameraBlock(Order::kLittle));
  const std::string path = dir.File("a.jpg");
  WriteFile(path, jpeg);
  void* begun = nullptr;
  void* opened = nullptr;
  // Both handles are open on the same file at the same time until the comparison is done.
  ASSERT_TRUE(tskExifGetDataBegin(path.c_str(), 1, &begun));
  ASSERT_TRUE(tskExifOpenImage(path.c_str(), 1, &opened));
  int container = 0;
  ASSERT_TRUE(tskExifGetContainer(opened, &container));
  EXPECT_EQ(container, TSK_CONTAINER_JPEG);
  // The order in which the two arguments are evaluated is not fixed, so each call has a scratch
  // file of its own.
  EXPECT_EQ(AnswersAndTags(opened, dir.File("o")), AnswersAndTags(begun, dir.File("b")));
  tskExifGetDataEnd(begun);
  tskExifGetDataEnd(opened);

  // A JPEG without Exif and a file of no container fail as they fail there.
  build::JpegBuilder plain;
  plain.Jfif().Body();
  // Sixteen bytes, longer than PNG's 8-byte signature and WebP's 12-byte RIFF header, so it is the
  // content that matches no container.
  const Bytes text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'};
  // The empty file is also opened from memory, where data() may be null with a size of 0. That
  // must fail without a report, unlike the null pointer with a size of 4 in
  // BadArgumentsAreReported.
  for (const Bytes& bytes : {plain.bytes(), text, Bytes()}) {
    WriteFile(path, bytes);
    ErrorCapture errors;
    void* h = nullptr;
    EXPECT_FALSE(tskExifGetDataBegin(path.c_str(), 1, &h));
    EXPECT_FALSE(tskExifOpenImage(path.c_str(), 1, &h));
    EXPECT_FALSE(tskExifOpenImageMemory(bytes.data(), bytes.size(), 1, &h));
    EXPECT_EQ(errors.Count(), 0u);
  }
}

// Only JPEG data inside the block count as a thumbnail: a pointer out of a
// HEIF's Exif item into the rest of the file, or to other data, does not.
TEST(Containers, AThumbnailMustBeJpegDataInsideTheBlock) {
  // The first case needs the block to stay shorter than 4000 bytes. In the second, offset 8 is the
  // first byte after the TIFF header, inside the block, but the bytes there do not start a JPEG.
  struct Case {
    const char* name;
    uint32_t offset, length;
  } const cases[] = {{"past the block's end", 4000, 100}, {"not JPEG data", 8, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build::TiffBuilder tiff;
    build::AddCameraFields(tiff, build::CameraFields());
    // The two tags are written by hand, because Thumbnail, used in CameraBlock, stores real
    // thumbnail data for them to point to.
    tiff.ifd1().Long(513, c.offset).Long(514, c.length);
    const Bytes block = tiff.Build();
    const Bytes jpeg = build::ExifJpeg(block);
    const Bytes heif = build::HeifWithExif(block);
    void* h = nullptr;
    // The open must still succeed: a bad thumbnail pointer costs the thumbnail and not the other
    // fields.
    ASSERT_TRUE(tskExifOpenImageMemory(heif.data(), heif.size(), 1, &h));
    EXPECT_EQ(tskExifHasDCFThumb(h), 0);
    tskExifGetDataEnd(h);
  }
}

TEST(Containers, JpegOnlyOperationsRefuseOtherContainersAndWriteNothing) {
  TempDir dir;
  const Bytes block = CameraBlock(Order::kLittle);
  const std::pair<const char*, Bytes> files[] = {
      {"tiff", block},
      {"heif", build::HeifWithExif(block)},
      {"png", build::PngWithExif(block, build::PngForm::kExif)},
      {"webp", build::WebpWithExif(block)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    const std::string out = dir.File(std::string(name) + ".out");
    WriteFile(path, bytes);
    ErrorCapture errors;
    // The two in-place calls name the image as their own destination, so a write by them would
    // show when the file is compared at the end. The clip call is compared with 1, so any other
    // result counts as a refusal, not only 0.
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"hide thumbnail", [&] { return tskEnableDCFThumb(path.c_str(), 0); }},
        {"show thumbnail", [&] { return tskEnableDCFThumb(path.c_str(), 1); }},
        {"clip by path", [&] { return tskGetExifAudioData(path.c_str(), out.c_str()) == 1; }},
        {"flip", [&] { return tskExifJpgFlip(path.c_str(), out.c_str(), 0); }},
        {"rotate in place", [&] { return tskExifJpgRotate(path.c_str(), path.c_str(), 90); }},
        {"apply orientation", [&] { return tskExifJpgApplyOrientation(path.c_str(), path.c_str()); }},
    };
    for (const auto& [what, call] : calls) {
      SCOPED_TRACE(what);
      // Each call should give the same code, so without the reset a call that reported nothing
      // would pass on the code left by the one before.
      errors.Reset();
      EXPECT_FALSE(call());
      EXPECT_EQ(errors.LastCode(), TSK_ERR_NOT_JPEG);
    }
    void* h = nullptr;
    ASSERT_TRUE(tskExifOpenImage(path.c_str(), 1, &h));
    errors.Reset();
    // Asking whether there is a clip is a question with a plain answer, no, and makes no report.
    // Asking for the clip itself, below, is refused with one.
    EXPECT_EQ(tskExifHasAudio(h), 0);
    EXPECT_EQ(errors.Count(), 0u);
    EXPECT_FALSE(tskExifGetAudio(h, out.c_str()));
    EXPECT_EQ(errors.LastCode(), TSK_ERR_NOT_JPEG);
    errors.Reset();
    size_t length = 0;
    // Without a buffer the call could hand back no more than a length, and it is refused all the
    // same.
    EXPECT_FALSE(tskExifGetAudioBytes(h, nullptr, 0, &length));
    EXPECT_EQ(errors.LastCode(), TSK_ERR_NOT_JPEG);
    tskExifGetDataEnd(h);
    // Checked after all the calls and the close, so a change made by any of them is seen. The
    // contents are compared whole, not just the size.
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_FALSE(FileExists(out));
  }
}

// Bytes with n bytes at offset replaced by b.
Bytes Patched(Bytes bytes, size_t offset, const Bytes& b) {
  // The array is taken by value, so the caller's sound image stays as it was for the next case.
  // The copy neither grows the array nor checks its end: offset plus the size of b must lie within
  // it.
  std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// Gives the first match and throws when there is none, so a change in the builders stops the test
// instead of moving the damage elsewhere. The search uses the string's length, so a pattern may
// hold zero bytes, as "Exif\0\0II" does.
size_t Find(const Bytes& bytes, const std::string& what) {
  const auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  if (at == bytes.end()) throw std::runtime_error("not in the file: " + what);
  return static_cast<size_t>(at - bytes.begin());
}

TEST(Containers, DamagedContainersFailCleanly) {
  const Bytes block = CameraBlock(Order::kLittle);
  const Bytes heif = build::HeifWithExif(block);
  const Bytes heif1 = build::HeifWithExif(block, [] {
    build::HeifOptions o;
    o.ilocVersion = 1;
    return o;
  }());
  const Bytes png = build::PngWithExif(block, build::PngForm::kExif);
  const Bytes webp = build::WebpWithExif(block);
  // An ISO box starts with its 32-bit size and the type follows, so stepping back 4 bytes from the
  // type gives the box's start. Patching four bytes there replaces its size.
  const size_t meta = Find(heif, "meta") - 4, iloc = Find(heif, "iloc") - 4, iinf = Find(heif, "iinf") - 4;
  // iloc v0 with sizes 0x44 and no base: after the full box header, the
  // sizes and the item count, item 1's record takes 2+2+2+8 bytes; item 2's
  // extent offset follows its 6-byte head.
  const size_t exifExtent = iloc + 12 + 2 + 2 + 14 + 6;
  // In iloc v1 each item's construction method follows its ID.
  const size_t iloc1 = Find(heif1, "iloc") - 4;
  // Item 1's record is 16 bytes here, the 14 of version 0 and 2 for the construction method; with
  // item 2's 2-byte ID that makes 34 bytes from the box's start. Writing {0, 2} there selects
  // method 2, an offset inside another item.
  const size_t exifMethod = iloc1 + 12 + 2 + 2 + 16 + 2;
  // A meta box buried under thousands of nested boxes.
  Bytes buried = build::FullBox("meta", 0, 0, {});
  // Each turn wraps what there is in one more box, so the sizes all agree and only the depth is
  // wrong. A reader that recursed without a limit would go 5000 calls deep.
  for (int i = 0; i < 5000; ++i) buried = build::Box("dinf", buried);
  // Keeps the HEIF up to the start of its free box and puts the nested boxes in place of the rest.
  Bytes deep = Bytes(heif.begin(), heif.begin() + static_cast<std::ptrdiff_t>(Find(heif, "free") - 4));
  build::Append(deep, buried);
  // A profile whose text inflates past the cap.
  Bytes bomb = {'R', 'a', 'w', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ', 't', 'y', 'p', 'e', ' ',
                'e', 'x', 'i', 'f', 0, 0};
  // 20 << 20 is 20,971,520 digits, which deflate to a small chunk. The count must stay above the
  // reader's cap for the case to test it. The two zeros before this data end the keyword and name
  // the compression method.
  build::Append(bomb, build::Deflate(Bytes(20u << 20, '0')));
  // The signature is 8 bytes and IHDR 25: length 4, type 4, data 13 and CRC 4. Offset 33 is
  // therefore the length of the next chunk, which two of the cases below patch.
  const Bytes pngHead(png.begin(), png.begin() + 33);  // signature and IHDR
  Bytes pngBomb = pngHead;
  build::Append(pngBomb, build::PngChunk("zTXt", bomb));
  Bytes shortHex = {'R', 'a', 'w', ' ', 'p', 'r', 'o', 'f', 'i', 'l', 'e', ' ', 't', 'y', 'p', 'e', ' ',
                    'e', 'x', 'i', 'f', 0};
  // The profile claims 999 bytes but holds four hex digits, 49 49, which are the two bytes "II".
  build::Append(shortHex, {'\n', 'e', 'x', 'i', 'f', '\n', ' ', '9', '9', '9', '\n', '4', '9', '4', '9'});
  Bytes pngShortHex = pngHead;
  build::Append(pngShortHex, build::PngChunk("tEXt", shortHex));
  // In WebP the type comes before the size, the reverse of a HEIF box. The size is thus at this
  // position plus 4, and it is little-endian: F0 FF FF 7F is 0x7FFFFFF0.
  const size_t webpExif = Find(webp, "EXIF");

  // Offsets within a full box: the size is at 0, the type at 4, the version at 8 and the content
  // at 12. For iloc, byte 12 holds the offset and length sizes, 4 bits each, so 0x24 asks for
  // 2-byte offsets, where the format allows 0, 4 or 8. A box size of 4 is less than the 8 bytes of
  // the header itself. A RIFF size of 20 ends the file at byte 28, as the count starts after the
  // first 8 bytes.
  struct Case {
    const char* name;
    Bytes bytes;
  } const cases[] = {
      {"heif meta size past the end", Patched(heif, meta, build::Be32(0x7FFFFFF0))},
      {"heif box size smaller than its header", Patched(heif, meta, build::Be32(4))},
      {"heif 64-bit size past the end", Patched(heif, meta, [] {
         // A size of 1 means that a 64-bit size follows the type. The 16 bytes written cover the
         // old header and the first 8 bytes of content. With the largest 64-bit value, adding the
         // size to the box's position wraps around, so a plain sum would look small.
         Bytes b = build::Be32(1);
         build::Append(b, {'m', 'e', 't', 'a'});
         build::Append(b, build::Be64(~0ull));
         return b;
       }())},
      {"heif iinf past meta's end", Patched(heif, iinf, build::Be32(0x10000))},
      {"heif iloc version 3", Patched(heif, iloc + 8, {3})},
      {"heif iloc offset size 2", Patched(heif, iloc + 12, {0x24})},
      {"heif iloc points outside the file", Patched(heif, exifExtent, build::Be32(0x7FFFFFF0))},
      {"heif iloc length past the end", Patched(heif, exifExtent + 4, build::Be32(0x7FFFFFF0))},
      {"heif item offset past the item", Patched(heif, Find(heif, std::string("Exif\0\0II", 8)) - 4, build::Be32(0xFFFFFFF0))},
      {"heif iloc v1 in another item", Patched(heif1, exifMethod, {0, 2})},
      {"heif brands of no image", Patched(heif, 8, {'i', 's', 'o', 'm', 0, 0, 0, 0, 'i', 's', 'o', '2', 'm', 'p', '4', '1'})},
      {"heif meta nested too deep", deep},
      {"png chunk length past the end", Patched(png, 33, build::Be32(0x7FFFFFF0))},
      {"png chunk length over 2^31", Patched(png, 33, build::Be32(0x90000000))},
      {"png profile inflating past the cap", pngBomb},
      {"png profile shorter than it says", pngShortHex},
      {"webp chunk size past the end", Patched(webp, webpExif + 4, {0xF0, 0xFF, 0xFF, 0x7F})},
      {"webp riff size cutting the chunk", Patched(webp, 4, {20, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    void* h = nullptr;
    // A patch that wrote the bytes already there would leave the sound HEIF, which opens; this
    // tells that mistake from a reader that accepts damage.
    ASSERT_NE(c.bytes, heif);
    const int opened = tskExifOpenImageMemory(c.bytes.data(), c.bytes.size(), 1, &h);
    EXPECT_FALSE(opened);
    // Reached only when the expectation above has failed; the handle is closed so that one wrong
    // case does not leak into the next.
    if (opened) tskExifGetDataEnd(h);
    // Damage is a quiet failure, like a file of no container: the open returns false and reports
    // nothing.
    EXPECT_EQ(errors.Count(), 0u) << errors.LastCode();
  }
}

// Every prefix of every wrapping opens or fails without a fault: a file
// cut anywhere is never read past its end (the sanitizer builds check the
// reads).
TEST(Containers, EveryCutShortFileEndsCleanly) {
  for (const Wrapped& w : EveryWrapping()) {
    SCOPED_TRACE(w.name);
    // Takes each length from 0 to 64 and then widens the step with n: 2 from 64 on, 101 at 6400.
    // The headers are thus cut at each byte, while large images do not take a run per byte.
    for (size_t n = 0; n < w.bytes.size(); n += 1 + n / 64) {
      // The prefix is copied into a buffer of its own. Passing w.bytes with a smaller size would
      // leave valid memory behind the cut, and the sanitizers would not see a read past it.
      const Bytes cut(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      void* h = nullptr;
      if (!tskExifOpenImageMemory(cut.data(), cut.size(), 1, &h)) continue;
      // Answers are not checked, as a cut file may give any. The output path is in a directory
      // that should not exist, so queries that write a file have nowhere to put it.
      for (const Query& q : EveryQuery()) q.run(h, "/nonexistent/never", nullptr);
      tskExifGetDataEnd(h);
    }
  }
}

// Every file operation and allocation of an open and load, failed in turn:
// the open fails with one report (a short or empty read may end the search
// silently, as at the end of a file) or succeeds, and never leaves the file
// held.
TEST(Containers, EveryFailingOperationOfAnOpenIsReportedOnce) {
  TempDir dir;
  const Bytes block = CameraBlock(Order::kLittle);
  build::HeifOptions pieces;
  // Data in idat needs iloc version 1 or later, since version 0 has no field for the construction
  // method. With two extents the item must also be joined, which adds reads and an allocation to
  // fail.
  pieces.ilocVersion = 1;
  pieces.inIdat = true;
  pieces.extents = 2;
  const std::pair<const char*, Bytes> files[] = {
      {"tiff", block},
      {"bigtiff", CameraBlock(Order::kBig, true)},
      {"heif in pieces", build::HeifWithExif(block, pieces)},
      {"png zTXt", build::PngWithExif(block, build::PngForm::kZtxt)},
      {"webp", build::WebpWithExif(block)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.File("image");
    WriteFile(path, bytes);
    // Opens, loads and closes again, so after it returns nothing of its own should hold the file.
    const auto open = [&] {
      void* h = nullptr;
      const int ok = tskExifOpenImage(path.c_str(), 1, &h);
      if (ok) tskExifGetDataEnd(h);
      return ok;
    };
    // A run without faults comes first, to count the operations of each kind. Those counts bound
    // the loop below, so it follows the reader when the reader's number of reads or allocations
    // changes.
    FaultEnv clean;
    {
      ScopedEnv scoped(&clean);
      ASSERT_TRUE(open());
    }
    const std::pair<Op, std::vector<Fault>> kinds[] = {
        {Op::kOpen, {Fault::kFileError}},
        {Op::kRead, {Fault::kFileError, Fault::kShort, Fault::kEmpty}},
        {Op::kSeek, {Fault::kFileError}},
        {Op::kLength, {Fault::kFileError}},
        {Op::kAlloc, {Fault::kMemoryError}},
    };
    for (const auto& [op, faults] : kinds)
      for (Fault fault : faults)
        for (int n = 0; n < clean.Count(op); ++n) {
          SCOPED_TRACE("op " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(n) + " fault " +
                       std::to_string(static_cast<int>(fault)));
          // A new environment for each fault starts its counts at 0, so operation n is the same
          // one as in the clean run.
          FaultEnv env;
          env.FailAt(op, n, fault);
          ErrorCapture errors;
          int ok;
          {
            // The faults end with this scope, so the second open below runs without them.
            ScopedEnv scoped(&env);
            ok = open();
          }
          // Exactly one: the chosen operation was reached, and the fault did not go on to hit
          // later ones.
          EXPECT_EQ(env.Injected(), 1);
          // Short and empty reads look like the end of a file, so a failure after one may have no
          // report or one. After the other faults a failure must have exactly one. When the open
          // succeeds, the number of reports is not checked.
          const bool quiet = fault == Fault::kShort || fault == Fault::kEmpty;
          if (!ok && !quiet) {
            EXPECT_EQ(errors.Count(), 1u);
          }
          if (!ok) {
            EXPECT_LE(errors.Count(), 1u);
          }
          EXPECT_TRUE(open()) << "the file is still held";
        }
  }
}

TEST(Containers, BadArgumentsAreReported) {
  ErrorCapture errors;
  void* h = nullptr;
  EXPECT_FALSE(tskExifOpenImage(nullptr, 1, &h));
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  errors.Reset();
  // The report must be about the missing out pointer and not about the file "x", so the arguments
  // count before the path is tried.
  EXPECT_FALSE(tskExifOpenImage("x", 1, nullptr));
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  errors.Reset();
  // A null pointer with a size above 0 is a caller's mistake and is reported, whereas empty data
  // only fails to open.
  EXPECT_FALSE(tskExifOpenImageMemory(nullptr, 4, 1, &h));
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  errors.Reset();
  int container = 0;
  EXPECT_FALSE(tskExifGetContainer(nullptr, &container));
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

}  // namespace
}  // namespace tsk::test
