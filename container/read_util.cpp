/*
 * Reads return a Search result, so callers can pass on a failed read or refused memory and treat a
 * short source as nothing found. SetTiffWindow and SetTiffBytes end a search: both skip an
 * optional Exif signature, require 8 bytes from a TIFF header on, and fill the block only on
 * success.
 */
#include "container/read_util.h"

#include <cstring>
#include <new>

#include "platform/env.h"

namespace tsk {

Search ReadExactly(ByteSource& source, uint64_t offset, void* dst, size_t n) {
  switch (source.ReadAt(offset, dst, n)) {
    case ReadStatus::kOk: return Search::kFound;
    case ReadStatus::kShort: return Search::kAbsent;
    case ReadStatus::kError: break;
  }
  return Search::kFailed;
}

Search SourceLength(ByteSource& source, uint64_t* length) {
  if (source.Length(length)) return Search::kFound;
  return Search::kFailed;
}

Search ReadStart(ByteSource& source, uint8_t* head, size_t n, uint64_t* length) {
  const Search s = SourceLength(source, length);
  if (s != Search::kFound) return s;
  return ReadExactly(source, 0, head, n);
}

bool ResizeChecked(std::vector<uint8_t>* out, size_t n) {
  try {
    // Within the present capacity resize allocates nothing, so the Env is asked only for growth.
    if (n > out->capacity()) Env::Current()->CheckAllocation(n);
    out->resize(n);
    return true;
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  return false;
}

Search ReadToVector(ByteSource& source, uint64_t offset, size_t n, std::vector<uint8_t>* out) {
  // Checked before the resize, so an oversized length from a file never reaches the allocator.
  if (n > kMaxValueBytes) return Search::kAbsent;
  if (!ResizeChecked(out, n)) return Search::kNoMemory;
  return n ? ReadExactly(source, offset, out->data(), n) : Search::kFound;
}

// Reads 4 bytes unchecked: callers first make sure that 8 are there.
bool IsTiffHeader(const uint8_t* p) {
  return (p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
         (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42);
}

bool IsExifSignature(const uint8_t* p, size_t n) { return n >= 6 && std::memcmp(p, "Exif\0\0", 6) == 0; }

Search SetTiffWindow(ByteSource& source, uint64_t start, uint64_t length, TiffBlock* block) {
  uint8_t head[10];
  const size_t want = length < sizeof head ? static_cast<size_t>(length) : sizeof head;
  if (want < 8) return Search::kAbsent;
  const Search read = ReadExactly(source, start, head, want);
  if (read != Search::kFound) return read;
  if (IsExifSignature(head, want)) {
    start += 6;
    length -= 6;
    if (length < 8) return Search::kAbsent;
    // Brings the header to the front of head for the check below; a 14-byte run with a signature
    // leaves 8, the least accepted.
    const Search again = ReadExactly(source, start, head, 4);
    if (again != Search::kFound) return again;
  }
  if (!IsTiffHeader(head)) return Search::kAbsent;
  block->SetWindow(&source, start, length);
  return Search::kFound;
}

Search SetTiffBytes(std::vector<uint8_t> bytes, TiffBlock* block) {
  size_t skip = IsExifSignature(bytes.data(), bytes.size()) ? 6 : 0;
  if (bytes.size() < skip + 8 || !IsTiffHeader(bytes.data() + skip)) return Search::kAbsent;
  // TIFF offsets count from the header, so it must become byte 0.
  if (skip) bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
  block->SetBytes(std::move(bytes));
  return Search::kFound;
}

}  // namespace tsk
