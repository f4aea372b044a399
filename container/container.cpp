#include "container/container.h"

#include <cstring>

#include "container/read_util.h"

namespace tsk {

namespace {

bool Starts(const uint8_t* head, size_t n, const char* sig, size_t len) {
  return n >= len && std::memcmp(head, sig, len) == 0;
}

}  // namespace

Container Identify(const uint8_t* head, size_t n) {
  if (Starts(head, n, "\xFF\xD8", 2)) return Container::kJpeg;
  // "II*\0", "MM\0*", the raw makers' own magics and BigTIFF ("II+\0",
  // "MM\0+").
  static const char* const kTiff[] = {"II*\0", "MM\0*", "IIRO", "MMOR", "IIRS", "IIU\0", "II+\0", "MM\0+"};
  for (const char* sig : kTiff)
    if (Starts(head, n, sig, 4)) return Container::kTiff;
  if (Starts(head, n, "\x89PNG\r\n\x1A\n", 8)) return Container::kPng;
  if (n >= 12 && Starts(head, n, "RIFF", 4) && std::memcmp(head + 8, "WEBP", 4) == 0) return Container::kWebp;
  // An ISO base media file; FindInHeif checks its brands.
  if (n >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) return Container::kHeif;
  return Container::kUnknown;
}

bool IsTiffMagic(uint16_t magic) {
  return magic == 42 || magic == 0x4F52 /* ORF "RO" */ || magic == 0x5352 /* ORF "RS" */ ||
         magic == 0x0055 /* RW2 "U\0" */;
}

void TiffBlock::SetWindow(ByteSource* under, uint64_t start, uint64_t length) {
  Clear();
  window_ = WindowSource(under, start, length);
  found_ = true;
}

void TiffBlock::SetBytes(std::vector<uint8_t> bytes) {
  Clear();
  bytes_ = std::move(bytes);
  memory_ = MemorySource(bytes_.data(), bytes_.size());
  decoded_ = true;
  found_ = true;
}

void TiffBlock::Clear() {
  window_ = WindowSource();
  bytes_ = std::vector<uint8_t>();
  memory_ = MemorySource(nullptr, 0);
  decoded_ = false;
  found_ = false;
}

Search FindTiffBlock(ByteSource& source, Container kind, TiffBlock* block) {
  block->Clear();
  switch (kind) {
    case Container::kTiff: return FindInTiff(source, block);
    case Container::kHeif: return FindInHeif(source, block);
    case Container::kPng: return FindInPng(source, block);
    case Container::kWebp: return FindInWebp(source, block);
    case Container::kJpeg:
    case Container::kUnknown: break;
  }
  return Search::kAbsent;
}

// The file is the TIFF block: its offsets count from the file's first byte.
Search FindInTiff(ByteSource& source, TiffBlock* block) {
  uint64_t length;
  const Search s = SourceLength(source, &length);
  if (s != Search::kFound) return s;
  uint8_t magic[4];
  if (length >= 4) {
    if (const Search read = ReadExactly(source, 0, magic, 4); read != Search::kFound) return read;
    if (std::memcmp(magic, "II+\0", 4) == 0 || std::memcmp(magic, "MM\0+", 4) == 0)
      return FindInBigTiff(source, length, block);
  }
  // A file cut short in its header is found, so that reading the header
  // says so.
  block->SetWindow(&source, 0, length);
  return Search::kFound;
}

}  // namespace tsk
