/*
 * Assembles image files in memory around a TIFF block by nesting byte vectors: small helpers
 * encode numbers and tags, box and chunk functions add the size fields, and one function per
 * format joins the parts in file order. Payloads are built before their wrappers, because each
 * size field is computed from a finished payload. HEIF also stores positions of data that comes
 * later in the file, so its meta box is built twice, first for its size and then with the real
 * positions. PNG and WebP need no such positions and are written in one pass.
 */
#include "builder/container_builder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace tsk::build {

Bytes Be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes Be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
Bytes Be64(uint64_t v) {
  Bytes b = Be32(uint32_t(v >> 32));
  Append(b, Be32(uint32_t(v)));
  return b;
}
// The two arguments must be different vectors, since insert may not take its range from the vector
// it grows.
void Append(Bytes& to, const Bytes& b) { to.insert(to.end(), b.begin(), b.end()); }

namespace {

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Takes exactly four bytes and ignores what follows, so the type needs no terminator but must not
// be shorter.
Bytes FourCc(const char type[4]) { return Bytes(type, type + 4); }
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
const Bytes kExifSignature = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

Bytes WithTiffMagic(const Bytes& tiff, const char magic[4]) {
  Bytes b = tiff;
  // The block must hold at least four bytes, as memcpy does not check. Its length stays the same,
  // so the offsets inside it remain valid.
  std::memcpy(b.data(), magic, 4);
  return b;
}

// --- HEIF ---------------------------------------------------------------------

Bytes Box(const char type[4], const Bytes& payload, bool largeSize) {
  Bytes b;
  // The size field counts its own header as well: a 16-byte payload gives 24 in the short form and
  // 32 in the long one. The value 1 in the 32-bit field tells a reader that the real size follows
  // the type.
  if (largeSize) {
    Append(b, Be32(1));
    Append(b, FourCc(type));
    Append(b, Be64(payload.size() + 16));
  } else {
    Append(b, Be32(uint32_t(payload.size() + 8)));
    Append(b, FourCc(type));
  }
  Append(b, payload);
  return b;
}

Bytes FullBox(const char type[4], uint8_t version, uint32_t flags, const Bytes& payload) {
  // Only the low 24 bits of flags are stored; the top byte is dropped.
  Bytes p = {version, uint8_t(flags >> 16), uint8_t(flags >> 8), uint8_t(flags)};
  Append(p, payload);
  return Box(type, p);
}

namespace {

// A run of bytes. The offset counts from the start of the stored pieces while they are laid out,
// and from the item's base once it goes into iloc.
struct Piece {
  uint32_t offset, length;
};

Bytes Infe(int version, uint32_t id, const char type[4]) {
  Bytes p = version == 3 ? Be32(id) : Be16(uint16_t(id));
  // Protection index 0: the item is not protected.
  Append(p, Be16(0));
  Append(p, FourCc(type));
  p.push_back(0);  // empty item name
  return FullBox("infe", uint8_t(version), 0, p);
}

Bytes Iloc(const HeifOptions& o, uint32_t imageId, Piece image, uint32_t exifId, uint32_t base,
           const std::vector<Piece>& exif) {
  const int v = o.ilocVersion;
  const bool withBase = o.baseOffset;
  // Field widths in half-bytes: offsets and lengths take 4 bytes each, and the base offset takes 4
  // or is absent. The item entries below must write exactly these widths, or a reader loses its
  // place in the table.
  Bytes p = {0x44, uint8_t(withBase ? 0x40 : 0x00)};
  // The item count and the item IDs grow from 16 to 32 bits at version 2.
  Append(p, v < 2 ? Be16(2) : Be32(2));
  auto item = [&](uint32_t id, int method, uint32_t baseValue, const std::vector<Piece>& pieces) {
    Append(p, v < 2 ? Be16(uint16_t(id)) : Be32(id));
    // Version 0 has no construction method field. Method 0 means file positions, 1 means offsets
    // into idat.
    if (v >= 1) Append(p, Be16(uint16_t(method)));
    Append(p, Be16(0));  // data reference: this file
    if (withBase) Append(p, Be32(baseValue));
    Append(p, Be16(uint16_t(pieces.size())));
    for (const Piece& piece : pieces) {
      Append(p, Be32(piece.offset));
      Append(p, Be32(piece.length));
    }
  };
  // The image item keeps base 0 and an absolute position, even when the Exif item uses a base.
  item(imageId, 0, 0, {image});
  item(exifId, o.inIdat ? 1 : 0, base, exif);
  return FullBox("iloc", uint8_t(v), 0, p);
}

}  // namespace

Bytes HeifWithExif(const Bytes& tiff, const HeifOptions& o) {
  // Without a construction method, a version 0 reader would take idat offsets for file positions.
  if (o.inIdat && o.ilocVersion == 0) throw std::invalid_argument("idat needs iloc version 1 or 2");
  Bytes item;
  // This form always starts with the signature, whatever o.signature says.
  if (o.noOffset) {
    item = kExifSignature;
  } else {
    // The number tells how many bytes lie between this field and the TIFF header: the 6 of the
    // signature, or none.
    item = Be32(o.signature ? 6 : 0);
    if (o.signature) Append(item, kExifSignature);
  }
  Append(item, tiff);
  // The Exif item in one or two pieces with a gap between.
  const Bytes gap = {'g', 'a', 'p', '!', '!'};
  std::vector<Bytes> pieces;
  // Values above 1 all give two pieces. With an odd size the second is longer: 15 bytes split into
  // 7 and 8.
  if (o.extents <= 1) {
    pieces.push_back(item);
  } else {
    const size_t half = item.size() / 2;
    pieces.emplace_back(item.begin(), item.begin() + half);
    pieces.emplace_back(item.begin() + half, item.end());
  }
  Bytes stored;  // the pieces as they lie in mdat or idat
  std::vector<Piece> at;
  // Records where each piece lands. A 20-byte item in two pieces gives {0, 10} and {15, 10}, so
  // reading 20 bytes straight from the first offset would pick up the gap.
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) Append(stored, gap);
    at.push_back({uint32_t(stored.size()), uint32_t(pieces[i].size())});
    Append(stored, pieces[i]);
  }
  const Bytes imageData(16, 0x5A);
  // An ID above 16 bits is used only if both iloc and infe store 32-bit IDs; elsewhere it would be
  // cut to 2.
  const uint32_t imageId = 1, exifId = (o.ilocVersion == 2 && o.infeVersion == 3) ? 0x10002 : 2;

  Bytes ftypPayload = FourCc(o.brand.c_str());
  Append(ftypPayload, Be32(0));
  Append(ftypPayload, Text("mif1"));
  Append(ftypPayload, FourCc(o.brand.c_str()));
  const Bytes ftyp = Box("ftyp", ftypPayload);
  const Bytes free = o.metaFirst ? Bytes() : Box("free", {});

  // Builds the whole meta box for a given file position of the mdat payload. That position goes
  // into fixed 32-bit fields, so the box has the same size for every value.
  auto meta = [&](uint32_t mdatData) {
    Bytes hdlr = Be32(0);
    Append(hdlr, Text("pict"));
    // Twelve reserved bytes and an empty, terminated handler name.
    Append(hdlr, Bytes(13, 0));
    Bytes iinf = o.infeVersion == 3 ? Be32(2) : Be16(2);
    Append(iinf, Infe(o.infeVersion, imageId, "hvc1"));
    Append(iinf, Infe(o.infeVersion, exifId, "Exif"));
    // Where the Exif pieces are: file positions in mdat, or idat offsets;
    // with a base offset, relative to the first piece.
    const uint32_t origin = o.inIdat ? 0 : mdatData + uint32_t(imageData.size());
    std::vector<Piece> exif;
    const uint32_t base = o.baseOffset ? origin : 0;
    // With a base the first piece is at 0 and the second at, say, 15; without one both are full
    // positions. In idat the origin is 0, so the two cases give equal numbers.
    for (const Piece& p : at) exif.push_back({origin + p.offset - base, p.length});
    Bytes children = FullBox("hdlr", 0, 0, hdlr);
    Append(children, FullBox("iinf", o.infeVersion == 3 ? 1 : 0, 0, iinf));
    Append(children, Iloc(o, imageId, {mdatData, uint32_t(imageData.size())}, exifId, base, exif));
    if (o.inIdat) Append(children, Box("idat", stored));
    return FullBox("meta", 0, 0, children);
  };
  // First pass, for the size alone; the position 0 is a placeholder.
  const size_t metaSize = meta(0).size();
  // The first payload byte of mdat comes after everything before it and mdat's own header, which
  // is 8 bytes longer with a 64-bit size.
  const uint32_t mdatData = uint32_t(ftyp.size() + free.size() + metaSize + (o.largeMdat ? 16 : 8));
  Bytes mdatPayload = imageData;
  // With idat the pieces are already inside meta, and mdat holds just the image bytes.
  if (!o.inIdat) Append(mdatPayload, stored);
  Bytes file = ftyp;
  Append(file, free);
  Append(file, meta(mdatData));
  Append(file, Box("mdat", mdatPayload, o.largeMdat));
  return file;
}

// --- PNG ------------------------------------------------------------------------

Bytes PngChunk(const char type[4], const Bytes& data) {
  // The length counts the data alone, without type or CRC.
  Bytes c = Be32(uint32_t(data.size()));
  Append(c, FourCc(type));
  Append(c, data);
  // The CRC covers type and data but not the length, hence the 4 bytes skipped.
  uLong crc = crc32(0, c.data() + 4, uInt(c.size() - 4));
  Append(c, Be32(uint32_t(crc)));
  return c;
}

std::string HexProfile(const std::string& name, const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text = "\n" + name + "\n" + std::string(3, ' ') + std::to_string(bytes.size()) + "\n";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
    // 36 bytes make 72 digits. One condition covers a full line and the end, so 72 bytes give two
    // lines and no blank one; 40 bytes give lines of 72 and 8 digits.
    if (i % 36 == 35 || i + 1 == bytes.size()) text += '\n';
  }
  return text;
}

Bytes Deflate(const Bytes& bytes) {
  // The worst-case size is reserved first; compress then replaces size with the length it really
  // wrote.
  uLongf size = compressBound(uLong(bytes.size()));
  Bytes out(size);
  if (compress(out.data(), &size, bytes.data(), uLong(bytes.size())) != Z_OK) throw std::runtime_error("compress");
  out.resize(size);
  return out;
}

namespace {

// A tEXt chunk "Raw profile type <name>" with bytes as its hexadecimal text.
Bytes ProfileTextChunk(const std::string& name, const Bytes& bytes) {
  Bytes d = Text("Raw profile type " + name);
  d.push_back(0);
  Append(d, Text(HexProfile(name, bytes)));
  return PngChunk("tEXt", d);
}

}  // namespace

Bytes PngWithExif(const Bytes& tiff, PngForm form, bool late) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr = Be32(1);
  Append(ihdr, Be32(1));
  Append(ihdr, {8, 0, 0, 0, 0});  // 8-bit greyscale, no interlace
  Append(file, PngChunk("IHDR", ihdr));
  Bytes exif;
  const Bytes keyword = Text("Raw profile type exif");
  switch (form) {
    case PngForm::kExif: exif = PngChunk("eXIf", tiff); break;
    case PngForm::kText: exif = ProfileTextChunk("exif", tiff); break;
    case PngForm::kApp1Text: {
      // The signature is joined on before the text is made, so the length in the profile includes
      // its 6 bytes.
      Bytes withSignature = kExifSignature;
      Append(withSignature, tiff);
      exif = ProfileTextChunk("APP1", withSignature);
      break;
    }
    case PngForm::kZtxt: {
      Bytes d = keyword;
      Append(d, {0, 0});  // terminator, method 0
      Append(d, Deflate(Text(HexProfile("exif", tiff))));
      exif = PngChunk("zTXt", d);
      break;
    }
    case PngForm::kItxt:
    case PngForm::kItxtPlain: {
      // Both forms share one layout; the flag must agree with whether the text below is deflated.
      const bool compressed = form == PngForm::kItxt;
      Bytes d = keyword;
      Append(d, {0, uint8_t(compressed), 0});  // terminator, compression flag, method
      Append(d, Text("en"));
      d.push_back(0);
      d.push_back(0);  // empty translated keyword
      const Bytes text = Text(HexProfile("exif", tiff));
      Append(d, compressed ? Deflate(text) : text);
      exif = PngChunk("iTXt", d);
      break;
    }
  }
  // One row of one grey pixel: filter byte 0, value 0x80.
  const Bytes idat = PngChunk("IDAT", Deflate({0, 0x80}));
  if (!late) Append(file, exif);
  Append(file, idat);
  if (late) Append(file, exif);
  Append(file, PngChunk("IEND", {}));
  return file;
}

// --- WebP -------------------------------------------------------------------------

Bytes RiffChunk(const char fourcc[4], const Bytes& data) {
  Bytes c = FourCc(fourcc);
  Append(c, Le32(uint32_t(data.size())));
  Append(c, data);
  // The pad byte is not counted in the size: 3 data bytes store size 3 but take 12 bytes with the
  // header.
  if (data.size() & 1) c.push_back(0);
  return c;
}

Bytes Riff(const Bytes& chunks) {
  Bytes file = Text("RIFF");
  // Counts "WEBP" and the chunks, but not the tag and this field: the file is 8 bytes longer than
  // the number says.
  Append(file, Le32(uint32_t(chunks.size() + 4)));
  Append(file, Text("WEBP"));
  Append(file, chunks);
  return file;
}

Bytes WebpWithExif(const Bytes& tiff, bool signature) {
  // VP8X: flags (Exif 0x08), reserved, canvas width - 1 and height - 1 (24 bits each).
  const Bytes vp8x = {0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A 1x1 lossless image: signature 0x2F, 14-bit width - 1 and height - 1,
  // alpha and version bits, then a few bytes of bit stream.
  const Bytes vp8l = {0x2F, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0x08};
  Bytes exif = signature ? kExifSignature : Bytes();
  Append(exif, tiff);
  Bytes chunks = RiffChunk("VP8X", vp8x);
  Append(chunks, RiffChunk("VP8L", vp8l));
  Append(chunks, RiffChunk("EXIF", exif));
  return Riff(chunks);
}

}  // namespace tsk::build
