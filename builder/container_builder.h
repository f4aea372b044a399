// Wraps a TIFF block (from TiffBuilder) in the containers other than JPEG:
// a TIFF file, HEIF (HEIC, AVIF), PNG and WebP, with the variants writers
// produce, and the boxes and chunks they are made of for building damaged
// files.
#ifndef TSK_BUILDER_CONTAINER_BUILDER_H
#define TSK_BUILDER_CONTAINER_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace tsk::build {

using Bytes = std::vector<uint8_t>;

// Big-endian numbers.
Bytes Be16(uint16_t v);
Bytes Be32(uint32_t v);
Bytes Be64(uint64_t v);
void Append(Bytes& to, const Bytes& b);

// --- TIFF files ---------------------------------------------------------------
// A TIFF block is a TIFF file as it is (its offsets count from its first
// byte). This one carries a raw maker's header instead ("IIRO", "MMOR",
// "IIRS", "IIU\0": four bytes replacing the byte-order mark and magic).
Bytes WithTiffMagic(const Bytes& tiff, const char magic[4]);

// --- ISO base media boxes (HEIF) ----------------------------------------------
// size, type, payload; largeSize writes size 1 and a 64-bit size.
Bytes Box(const char type[4], const Bytes& payload, bool largeSize = false);
// A full box: version and 24-bit flags before the payload.
Bytes FullBox(const char type[4], uint8_t version, uint32_t flags, const Bytes& payload);

struct HeifOptions {
  std::string brand = "heic";  // the major brand; "mif1" is always compatible
  int ilocVersion = 0;         // 0, 1 or 2
  int infeVersion = 2;         // 2 (16-bit item IDs) or 3 (32-bit)
  bool inIdat = false;         // the Exif item in idat (construction method 1, iloc 1 or 2)
  bool baseOffset = false;     // iloc's base offset carries the item's position (iloc 1 or 2)
  bool signature = true;       // "Exif\0\0" after the 4-byte offset (which is then 6)
  bool noOffset = false;       // the item begins with "Exif\0\0" and no offset, as some writers do
  int extents = 1;             // pieces the Exif item is stored in
  bool largeMdat = false;      // the mdat box with a 64-bit size
  bool metaFirst = false;      // meta right after ftyp (else an empty free box between)
};
// ftyp, meta (hdlr, iinf with an image item and the Exif item, iloc, maybe
// idat), mdat with the image item's bytes and the Exif item.
Bytes HeifWithExif(const Bytes& tiff, const HeifOptions& options = {});

// --- PNG ------------------------------------------------------------------------
// length, type, data, CRC.
Bytes PngChunk(const char type[4], const Bytes& data);
enum class PngForm {
  kExif,      // eXIf chunk
  kText,      // tEXt "Raw profile type exif", hexadecimal
  kZtxt,      // zTXt, the same text compressed
  kItxt,      // iTXt, compressed
  kItxtPlain, // iTXt, not compressed
  kApp1Text,  // tEXt "Raw profile type APP1", the block after "Exif\0\0"
};
// Signature, IHDR (1x1 greyscale), the Exif in the form asked for (before
// IDAT, or after it with late), IDAT, IEND.
Bytes PngWithExif(const Bytes& tiff, PngForm form, bool late = false);
// The hexadecimal profile text: "\nexif\n   <length>\n" and lines of 72 digits.
std::string HexProfile(const std::string& name, const Bytes& bytes);
// zlib-compressed bytes.
Bytes Deflate(const Bytes& bytes);

// --- WebP -------------------------------------------------------------------------
// fourcc, little-endian size, data, a pad byte to an even length.
Bytes RiffChunk(const char fourcc[4], const Bytes& data);
// RIFF "WEBP" with VP8X (Exif flag set), a small VP8L image and EXIF, the
// TIFF block after "Exif\0\0" when signature is set.
Bytes WebpWithExif(const Bytes& tiff, bool signature = false);
// "RIFF", the size of what follows, "WEBP", the chunks.
Bytes Riff(const Bytes& chunks);

}  // namespace tsk::build

#endif  // TSK_BUILDER_CONTAINER_BUILDER_H
