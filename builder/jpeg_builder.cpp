/*
 * Assembles JPEG data from marker segments, by hand or through TurboJPEG. Segment frames a payload
 * with its marker and length, and the metadata makers and both hand-written image bodies go
 * through it. Whole files come from appending such pieces to a start-of-image marker, or from
 * cutting an existing file after SOI or after its leading APPn segments and splicing bytes in.
 * Input that can't be framed or walked ends in an exception instead of a partial file.
 */
#include "builder/jpeg_builder.h"

#include <stdexcept>
#include <string>

#include "platform/turbojpeg.h"

namespace tsk::build {

Bytes Segment(uint8_t marker, const Bytes& payload) {
  // The length counts its own two bytes but not the marker, so a payload can have at most 65533
  // bytes. 300 bytes give 302, stored as 01 2E.
  const size_t len = payload.size() + 2;
  if (len > 0xFFFF) throw std::length_error("segment payload too long");
  Bytes s = {0xFF, marker, uint8_t(len >> 8), uint8_t(len)};
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

Bytes ExifSegment(const Bytes& tiff) {
  // Offsets in the TIFF block count from the block's own first byte, so this prefix doesn't shift
  // them. It leaves room for 65527 bytes of TIFF.
  Bytes p = {'E', 'x', 'i', 'f', 0, 0};
  p.insert(p.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, p);
}

Bytes IccSegment(uint8_t part, uint8_t parts) {
  const std::string id = "ICC_PROFILE";
  Bytes p(id.begin(), id.end());
  p.insert(p.end(), {0, part, parts});
  // The start of a profile header: size 128, preferred CMM, version 2.1,
  // class "mntr", colour space "RGB ", connection space "XYZ ".
  const Bytes header = {0, 0, 0, 128, 'l', 'c', 'm', 's', 2, 0x10, 0, 0, 'm', 'n', 't', 'r',
                        'R', 'G', 'B', ' ', 'X', 'Y', 'Z', ' '};
  p.insert(p.end(), header.begin(), header.end());
  // Zeros fill the header up to the 128 bytes its size field states, for a payload of 11 + 3 + 128
  // = 142 bytes.
  p.resize(p.size() + 128 - header.size(), 0);
  return Segment(0xE2, p);
}

Bytes JfifSegment() {
  // Version 1.01, a 1:1 pixel aspect without a unit, and a 0 x 0 thumbnail, so no pixels follow.
  return Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
}

Bytes XmpSegment() {
  std::string ns = "http://ns.adobe.com/xap/1.0/";
  Bytes p(ns.begin(), ns.end());
  // The terminated namespace is what tells this segment from an Exif one, since both use marker
  // E1.
  p.push_back(0);
  std::string xml = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  p.insert(p.end(), xml.begin(), xml.end());
  return Segment(0xE1, p);
}

Bytes FakeImageBody() { return FakeImageBody(16, 16); }

Bytes FakeImageBody(uint16_t width, uint16_t height) {
  Bytes b;
  auto add = [&b](const Bytes& s) { b.insert(b.end(), s.begin(), s.end()); };
  // One byte for precision and table number, then 64 quantisers of 1.
  Bytes dqt(65, 1);
  dqt[0] = 0;
  add(Segment(0xDB, dqt));
  // SOF stores the height before the width. One component follows, with 1 x 1 sampling and
  // quantiser table 0.
  add(Segment(0xC0, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0}));
  Bytes dht(1 + 16 + 1, 0);
  dht[1] = 1;  // one code of length 1
  add(Segment(0xC4, dht));
  add(Segment(0xDA, {1, 1, 0, 0, 63, 0}));
  // FF 00 is a stuffed data byte, not a marker, so a walk through the scan must pass it and stop
  // at FF D9.
  add({0x12, 0x34, 0x56, 0x78, 0x9A, 0xFF, 0x00, 0x42, 0xFF, 0xD9});
  return b;
}

Bytes ExifJpeg(const Bytes& tiff) { return JpegBuilder().Exif(tiff).Body().bytes(); }

Bytes ExifJpeg(const Bytes& tiff, uint16_t width, uint16_t height) {
  return JpegBuilder().Exif(tiff).Add(FakeImageBody(width, height)).bytes();
}

Bytes FlatGreyJpeg(int width, int height) {
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
    throw std::invalid_argument("a JPEG is 1 to 65535 pixels each way");
  Bytes dqt(65, 1);
  dqt[0] = 0x00;  // 8-bit table 0, every quantiser 1
  const Bytes sof = {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0};
  // One symbol of code length 1 ("0") in each table: DC difference 0, and
  // end of block.
  Bytes dht = {0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  // 0x10 selects AC table 0. It follows the DC table within one DHT segment.
  const Bytes dhtAc = {0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  dht.insert(dht.end(), dhtAc.begin(), dhtAc.end());
  const Bytes sos = {1, 1, 0x00, 0, 63, 0};
  JpegBuilder b;
  b.Add(Segment(0xDB, dqt)).Add(Segment(0xC0, sof)).Add(Segment(0xC4, dht)).Add(Segment(0xDA, sos));
  Bytes jpeg = b.bytes();
  // Partial blocks count as whole ones, and each takes one DC and one AC bit, both 0. For 17 x 8
  // pixels, 3 blocks make 6 bits: no full byte, then 0xFF >> 6 = 0x03, six zeros and two padding
  // ones. No byte here can become FF, so nothing needs stuffing.
  const uint64_t blocks = uint64_t((width + 7) / 8) * uint64_t((height + 7) / 8);
  const uint64_t bits = 2 * blocks;
  jpeg.resize(jpeg.size() + bits / 8, 0x00);
  if (bits % 8) jpeg.push_back(uint8_t(0xFF >> (bits % 8)));  // the last block's bits, padded with ones
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  return jpeg;
}

Bytes EncodeTestImage(int width, int height) {
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Dividing by width - 1 lets the last column reach 255. A one-pixel side divides by 1
      // instead of 0.
      p[0] = static_cast<unsigned char>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<unsigned char>(y * 255 / (height > 1 ? height - 1 : 1));
      // The cast keeps the low 8 bits, so blue starts again from 0 every 64 steps of x + y.
      p[2] = static_cast<unsigned char>((x + y) * 4);
    }
  return EncodeRgb(rgb, width, height, 85);
}

Bytes EncodeRgb(const std::vector<uint8_t>& rgb, int width, int height, int quality) {
  // The encoder gets a bare pointer and reads width * height * 3 bytes from it, so the size has to
  // match exactly.
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<size_t>(width) * height * 3)
    throw std::invalid_argument("RGB buffer does not match the dimensions");
  std::string why;
  const TurboJpegApi* api = TurboJpeg(&why);
  if (!api) throw std::runtime_error("TurboJPEG not loaded: " + why);
  tjhandle tj = api->initCompress();
  if (!tj) throw std::runtime_error("tjInitCompress failed");
  // A null pointer makes TurboJPEG allocate the output itself, which is why the buffer goes back
  // through its own free function once copied.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int rc = api->compress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0);
  Bytes jpeg;
  if (rc == 0) jpeg.assign(out, out + size);
  api->free(out);
  api->destroy(tj);
  // A failure is reported only now, after the buffer and the handle have been released.
  if (rc != 0) throw std::runtime_error("tjCompress2 failed");
  return jpeg;
}

Bytes DropApp0(const Bytes& jpeg) {
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) throw std::invalid_argument("not a JPEG");
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] == 0xE0)
    at += 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
  if (at > jpeg.size()) throw std::invalid_argument("APP0 segment runs past the end");
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), jpeg.begin() + at, jpeg.end());
  return out;
}

Bytes InsertAfterSoi(const Bytes& jpeg, const Bytes& segments) {
  if (jpeg.size() < 2) throw std::invalid_argument("not a JPEG");
  // The segments go in unchecked and ahead of everything else, including a JFIF APP0 already
  // there.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace tsk::build

namespace tsk::build {
namespace {

void Put16(Bytes* b, uint16_t v, bool big) {
  if (big) b->insert(b->end(), {uint8_t(v >> 8), uint8_t(v)});
  else b->insert(b->end(), {uint8_t(v), uint8_t(v >> 8)});
}

void Put32(Bytes* b, uint32_t v, bool big) {
  // The half that comes first depends on the order: 0x20030000 becomes 20 03 00 00 in big-endian
  // and 00 00 03 20 in little-endian.
  Put16(b, uint16_t(big ? v >> 16 : v), big);
  Put16(b, uint16_t(big ? v : v >> 16), big);
}

// Offset after the APPn segments that follow SOI.
size_t AfterLeadingApps(const Bytes& jpeg) {
  size_t at = 2;
  // Stops at the first marker outside E0 to EF, such as a quantisation table. Four bytes must
  // remain for a marker and its length to be read.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF)
    at += 2 + ((size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
  if (at > jpeg.size()) throw std::invalid_argument("APPn segment runs past the end");
  return at;
}

}  // namespace

Bytes MpfSegment(const std::vector<MpImage>& images, bool big) {
  constexpr uint16_t kUndefined = 7, kLong = 4;
  Bytes t = {'M', 'P', 'F', 0};
  if (big) t.insert(t.end(), {'M', 'M', 0, 42});
  else t.insert(t.end(), {'I', 'I', 42, 0});
  Put32(&t, 8, big);  // the IFD follows the header
  // 8 header bytes, a 2-byte count, three 12-byte entries and the 4-byte next-IFD offset put the
  // list at 50, counted from the byte-order mark and not from "MPF".
  const uint32_t list = 8 + 2 + 3 * 12 + 4;
  Put16(&t, 3, big);
  Put16(&t, 0xB000, big);  // MPFVersion "0100"
  Put16(&t, kUndefined, big);
  Put32(&t, 4, big);
  t.insert(t.end(), {'0', '1', '0', '0'});
  Put16(&t, 0xB001, big);  // NumberOfImages
  Put16(&t, kLong, big);
  Put32(&t, 1, big);
  Put32(&t, uint32_t(images.size()), big);
  Put16(&t, 0xB002, big);  // MPEntry
  Put16(&t, kUndefined, big);
  Put32(&t, uint32_t(16 * images.size()), big);
  Put32(&t, list, big);
  Put32(&t, 0, big);  // no next IFD
  for (size_t i = 0; i < images.size(); ++i) {
    Put32(&t, i == 0 ? 0x20030000u : 0x00010001u, big);
    Put32(&t, images[i].size, big);
    Put32(&t, images[i].offset, big);
    Put16(&t, 0, big);
    Put16(&t, 0, big);
  }
  return Segment(0xE2, t);
}

Bytes WithPreviews(const Bytes& primary, const std::vector<Bytes>& previews, bool bigEndian, const Bytes& tail) {
  const size_t at = AfterLeadingApps(primary);
  std::vector<MpImage> images(previews.size() + 1);
  // The segment's size depends only on the number of images, so a trial one with zeroed entries
  // measures it before the real offsets are known.
  const size_t segmentSize = MpfSegment(images, bigEndian).size();
  const size_t base = at + kMpfHeaderOffset;
  size_t next = primary.size() + segmentSize;
  // The primary's size includes the segment about to be inserted. With a 1000-byte primary whose
  // APPn segments end at 100 and one preview, the segment takes 90 bytes: the primary becomes
  // 1090, the base is 108, and the preview's offset is 1090 - 108 = 982.
  images[0] = {uint32_t(next), 0};
  for (size_t i = 0; i < previews.size(); ++i) {
    images[i + 1] = {uint32_t(previews[i].size()), uint32_t(next - base)};
    next += previews[i].size();
  }
  const Bytes mpf = MpfSegment(images, bigEndian);
  Bytes out(primary.begin(), primary.begin() + at);
  out.insert(out.end(), mpf.begin(), mpf.end());
  out.insert(out.end(), primary.begin() + at, primary.end());
  for (const Bytes& p : previews) out.insert(out.end(), p.begin(), p.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes JfxxSegment(uint8_t code, const Bytes& thumbnail) {
  // Shares marker E0 with JFIF, so DropApp0 removes both kinds. The code isn't checked against the
  // thumbnail's layout.
  Bytes p = {'J', 'F', 'X', 'X', 0, code};
  p.insert(p.end(), thumbnail.begin(), thumbnail.end());
  return Segment(0xE0, p);
}

}  // namespace tsk::build
