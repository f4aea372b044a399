// PNG: the eXIf chunk holds the TIFF block as it is. Files written before
// that chunk existed carry it as a "Raw profile type exif" (or "APP1") text
// chunk (tEXt, zTXt or iTXt): a line with the profile's name, its length in
// decimal and the bytes in hexadecimal, maybe after an "Exif\0\0" signature.
#include <zlib.h>

#include <cstring>
#include <string_view>

#include "container/container.h"
#include "container/read_util.h"

namespace tsk {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Both profile keywords are 21 characters: with their zero byte, 22.
constexpr size_t kKeywordBytes = 22;
// Profile chunks looked at: a file has one; a file of thousands is damage.
constexpr size_t kMaxProfiles = 16;

bool IsProfileKeyword(std::string_view keyword) {
  return keyword == "Raw profile type exif" || keyword == "Raw profile type APP1";
}

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(uint8_t c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// The bytes of a profile's text: "\n<name>\n<spaces><length>\n<hex digits
// in lines>". Fewer digits than the length says, or anything but digits
// and white space among them, is damage.
Search DecodeHexProfile(const uint8_t* text, size_t n, TiffBlock* block) {
  size_t i = 0;
  while (i < n && IsSpace(text[i])) ++i;
  while (i < n && text[i] != '\n') ++i;  // the profile's name
  while (i < n && IsSpace(text[i])) ++i;
  uint64_t length = 0;
  size_t digits = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    length = length * 10 + (text[i] - '0');
    if (length > n / 2) return Search::kAbsent;  // more bytes than the text could hold
  }
  if (!digits || length < 8) return Search::kAbsent;
  std::vector<uint8_t> bytes;
  if (!ResizeChecked(&bytes, static_cast<size_t>(length))) return Search::kNoMemory;
  size_t got = 0;
  int high = -1;
  for (; i < n && got < length; ++i) {
    if (IsSpace(text[i])) continue;
    const int d = HexDigit(text[i]);
    if (d < 0) return Search::kAbsent;
    if (high < 0) {
      high = d;
    } else {
      bytes[got++] = static_cast<uint8_t>(high << 4 | d);
      high = -1;
    }
  }
  if (got < length) return Search::kAbsent;
  return SetTiffBytes(std::move(bytes), block);
}

// Inflates zlib data into out, at most kMaxInflatedProfile bytes: a profile
// that would inflate to more is refused, not cut.
Search Inflate(const uint8_t* data, size_t n, std::vector<uint8_t>* out) {
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return Search::kAbsent;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(n);
  size_t have = 0;
  Search result = Search::kAbsent;
  for (;;) {
    if (have == out->size()) {
      if (have >= kMaxInflatedProfile) break;
      size_t grow = have ? have * 2 : 4096;
      if (grow > kMaxInflatedProfile) grow = kMaxInflatedProfile;
      if (!ResizeChecked(out, grow)) {
        result = Search::kNoMemory;
        break;
      }
    }
    z.next_out = out->data() + have;
    z.avail_out = static_cast<uInt>(out->size() - have);
    const int status = inflate(&z, Z_NO_FLUSH);
    have = out->size() - z.avail_out;
    if (status == Z_STREAM_END) {
      out->resize(have);
      result = Search::kFound;
      break;
    }
    if (status != Z_OK) break;  // damaged data, or input that ends early
  }
  inflateEnd(&z);
  return result;
}

// A text chunk's data (keyword, zero byte, then per type): the profile's
// TIFF block when the keyword names one, kAbsent otherwise.
Search DecodeTextChunk(const uint8_t* type, const std::vector<uint8_t>& data, TiffBlock* block) {
  const uint8_t* p = data.data();
  const size_t n = data.size();
  const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, n));
  if (!zero) return Search::kAbsent;
  if (!IsProfileKeyword(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(zero - p))))
    return Search::kAbsent;
  size_t i = static_cast<size_t>(zero - p) + 1;
  bool compressed = false;
  if (std::memcmp(type, "zTXt", 4) == 0) {
    if (i >= n || p[i] != 0) return Search::kAbsent;  // method 0, deflate, is the only one
    compressed = true;
    ++i;
  } else if (std::memcmp(type, "iTXt", 4) == 0) {
    if (i + 2 > n) return Search::kAbsent;
    compressed = p[i] != 0;
    if (compressed && p[i + 1] != 0) return Search::kAbsent;
    i += 2;
    for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(p + i, 0, n - i));
      if (!end) return Search::kAbsent;
      i = static_cast<size_t>(end - p) + 1;
    }
  }
  if (!compressed) return DecodeHexProfile(p + i, n - i, block);
  std::vector<uint8_t> text;
  const Search inflated = Inflate(p + i, n - i, &text);
  if (inflated != Search::kFound) return inflated;
  return DecodeHexProfile(text.data(), text.size(), block);
}

bool IsTextChunk(const uint8_t* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

}  // namespace

// The chunks are walked from the signature to IEND or the end of the file;
// a chunk whose length runs past the end stops the walk. The first eXIf
// chunk wins; without one, the first text profile that decodes.
Search FindInPng(ByteSource& source, TiffBlock* block) {
  uint64_t fileLength;
  uint8_t sig[8];
  Search s = ReadStart(source, sig, sizeof sig, &fileLength);
  if (s != Search::kFound) return s;
  if (std::memcmp(sig, kSignature, 8) != 0) return Search::kAbsent;

  struct Profile {
    uint8_t type[4];
    uint64_t data;
    uint32_t length;
  };
  std::vector<Profile> profiles;  // the text chunks whose keyword names a profile
  uint64_t pos = 8;
  for (size_t count = 0; count < kMaxBoxes && pos + 12 <= fileLength; ++count) {
    uint8_t head[8 + kKeywordBytes];
    s = ReadExactly(source, pos, head, 8);
    if (s != Search::kFound) return s;
    const uint32_t length = Be32(head);
    const uint8_t* type = head + 4;
    if (length > 0x7FFFFFFFu || length > fileLength - pos - 12) break;  // runs past the end
    const uint64_t data = pos + 8;
    if (std::memcmp(type, "eXIf", 4) == 0) return SetTiffWindow(source, data, length, block);
    if (IsTextChunk(type) && length >= kKeywordBytes && profiles.size() < kMaxProfiles) {
      s = ReadExactly(source, data, head + 8, kKeywordBytes);
      if (s != Search::kFound) return s;
      const uint8_t* keyword = head + 8;
      if (keyword[kKeywordBytes - 1] == 0 &&
          IsProfileKeyword(std::string_view(reinterpret_cast<const char*>(keyword), kKeywordBytes - 1))) {
        Profile p{{type[0], type[1], type[2], type[3]}, data, length};
        profiles.push_back(p);
      }
    }
    if (std::memcmp(type, "IEND", 4) == 0) break;
    pos = data + length + 4;
  }
  for (const Profile& p : profiles) {
    std::vector<uint8_t> chunk;
    s = ReadToVector(source, p.data, p.length, &chunk);
    if (s != Search::kFound) return s;
    s = DecodeTextChunk(p.type, chunk, block);
    if (s != Search::kAbsent) return s;
  }
  return Search::kAbsent;
}

}  // namespace tsk
