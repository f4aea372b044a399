/*
 * Names a file's content by comparing its first bytes with known signatures; the results are
 * string literals, so the caller frees nothing. ContentKind settles empty and ISO media files
 * first, then goes through the other signatures, and asks IsText last. That order matters, because
 * signatures such as GIF8, %PDF and ID3 are printable and would otherwise pass for text.
 */
#include "content_kind.h"

#include <cstring>
#include <string_view>

namespace tessark_cli {
namespace {

bool Starts(const unsigned char* head, size_t n, std::string_view sig) {
  // The length is tested first, so memcmp never reads past the n bytes given.
  return n >= sig.size() && std::memcmp(head, sig.data(), sig.size()) == 0;
}

// The bytes are text: printable ASCII, tabs and line ends, or UTF-8
// sequences (one cut off at the end of the bytes looked at counts).
bool IsText(const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x7F) { ++i; continue; }
    if (c == '\t' || c == '\n' || c == '\r' || c == '\f') { ++i; continue; }
    // The lead byte gives the sequence length; 0xC3 gives 2. A stray continuation byte such as
    // 0x80 gives 0 and ends the test.
    const size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0) return false;
    for (size_t k = 1; k < len; ++k)
      if (i + k < n && (p[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// An ISO media file of a brand that holds no still image.
const char* MediaKind(const unsigned char* brand) {
  static const struct {
    const char* brand;
    const char* kind;
  } kBrands[] = {{"qt  ", "a QuickTime movie"}, {"3gp", "a 3GP video"}, {"3g2", "a 3GP video"},
                 {"M4A ", "an MPEG-4 sound"}, {"crx ", "a Canon CR3 raw file"}, {"jp2 ", "a JPEG 2000 image"},
                 {"jxl ", "a JPEG XL image"}};
  // Comparing only the entry's own length lets "3gp" match both "3gp4" and "3gp5".
  for (const auto& b : kBrands)
    if (std::memcmp(brand, b.brand, std::strlen(b.brand)) == 0) return b.kind;
  return "an MP4 video";
}

}  // namespace

const char* ContentKind(const unsigned char* head, size_t n) {
  using namespace std::string_view_literals;
  if (n == 0) return "an empty file";
  if (n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) return MediaKind(head + 8);
  if (Starts(head, n, "GIF8"sv)) return "a GIF image";
  if (Starts(head, n, "BM"sv) && n >= 14) return "a BMP image";
  // The sv suffix keeps the zero bytes in the signature; as a plain C string it would have length
  // 0 and match every file.
  if (Starts(head, n, "\xFF\x0A"sv) || Starts(head, n, "\0\0\0\x0CJXL "sv)) return "a JPEG XL image";
  if (Starts(head, n, "\0\0\0\x0CjP  "sv)) return "a JPEG 2000 image";
  if (Starts(head, n, "8BPS"sv)) return "a Photoshop document";
  if (Starts(head, n, "%PDF"sv)) return "a PDF document";
  if (Starts(head, n, "PK\x03\x04"sv)) return "a ZIP archive";
  if (Starts(head, n, "\x1F\x8B"sv)) return "gzip data";
  if (Starts(head, n, "RIFF"sv) && n >= 12) {
    if (std::memcmp(head + 8, "WAVE", 4) == 0) return "a WAVE sound";
    if (std::memcmp(head + 8, "AVI ", 4) == 0) return "an AVI video";
  }
  if (Starts(head, n, "ID3"sv)) return "an MP3 sound";
  if (Starts(head, n, "\x1A\x45\xDF\xA3"sv)) return "a Matroska or WebM video";
  if (IsText(head, n)) return "text";
  return nullptr;
}

}  // namespace tessark_cli
