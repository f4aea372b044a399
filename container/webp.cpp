// WebP: a RIFF file of form "WEBP" whose extended layout (a VP8X chunk
// first) may carry an EXIF chunk: the TIFF block, maybe after an
// "Exif\0\0" signature.
#include <cstring>

#include "container/container.h"
#include "container/read_util.h"

namespace tsk {

// The chunks are walked inside the RIFF size and the file, whichever ends
// first; a chunk whose size runs past that end stops the walk. Chunk data
// are padded to an even length.
Search FindInWebp(ByteSource& source, TiffBlock* block) {
  uint64_t fileLength;
  uint8_t head[12];
  Search s = ReadStart(source, head, sizeof head, &fileLength);
  if (s != Search::kFound) return s;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0) return Search::kAbsent;
  uint64_t end = 8 + static_cast<uint64_t>(Le32(head + 4));
  if (end > fileLength) end = fileLength;
  uint64_t pos = 12;
  for (size_t count = 0; count < kMaxBoxes && pos + 8 <= end; ++count) {
    uint8_t chunk[8];
    s = ReadExactly(source, pos, chunk, sizeof chunk);
    if (s != Search::kFound) return s;
    const uint64_t size = Le32(chunk + 4);
    const uint64_t data = pos + 8;
    if (size > end - data) break;
    if (std::memcmp(chunk, "EXIF", 4) == 0) return SetTiffWindow(source, data, size, block);
    pos = data + size + (size & 1);
  }
  return Search::kAbsent;
}

}  // namespace tsk
