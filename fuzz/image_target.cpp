// Promises checked beyond "no crash, no leak, no undefined behaviour": the
// memory and file opens agree on the result and the container; a handle
// names a known container and is an Exif file; a thumbnail lies inside the
// input; an image of another container has no clip, refuses its
// extraction, and is left byte for byte as it was by the thumbnail switch.
#include "fuzz/image_target.h"

#include <string>

#include "fuzz/scratch.h"
#include "support/queries.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::fuzz {
namespace {

void AskEverything(void* h, size_t size) {
  int container = 0;
  Check(tskExifGetContainer(h, &container) == 1, "an open handle has no container");
  Check(container >= TSK_CONTAINER_JPEG && container <= TSK_CONTAINER_WEBP, "an unknown container");
  Check(tskExifIsExifFile(h) == 1, "a handle that was handed out is an Exif file");
  const std::string out = ScratchFile("out");
  for (const tsk::test::Query& q : tsk::test::EveryQuery()) q.run(h, out, nullptr);
  for (int dir = TSK_DIR_IFD0; dir <= TSK_DIR_INTEROP; ++dir)
    for (unsigned tag : {1u, 2u, 271u, 274u, 513u, 33434u, 37386u}) {
      unsigned char bytes[32];
      size_t length = 0;
      tskExifGetTagBytes(h, dir, tag, bytes, sizeof bytes, &length);
      char text[32];
      tskExifGetTagText(h, dir, tag, text, sizeof text, &length);
      double number = 0;
      tskExifGetTagNumber(h, dir, tag, 0, &number);
    }
  size_t length = 0;
  if (tskExifGetDCFThumbBytes(h, nullptr, 0, &length)) Check(length <= size, "a thumbnail larger than the input");
  if (container != TSK_CONTAINER_JPEG) {
    Check(tskExifHasAudio(h) == 0, "an image of another container has a clip");
    Check(tskExifGetAudioBytes(h, nullptr, 0, &length) == 0, "a clip read from another container");
  }
}

// The handle's container, or 0 when the open failed.
int Open(void* h, int opened) {
  int container = 0;
  if (opened) tskExifGetContainer(h, &container);
  return container;
}

}  // namespace

void FuzzImage(const uint8_t* data, size_t size) {
  static const std::string image = ScratchFile("image"), copy = ScratchFile("copy");
  // Each open comes first, then its handle is asked: in one call's
  // arguments the handle could be read before the open sets it (clang reads
  // them left to right), and the handle was then never asked nor closed.
  void* h = nullptr;
  const int memoryOpened = tskExifOpenImageMemory(data, size, 1, &h);
  const int fromMemory = Open(h, memoryOpened);
  if (fromMemory) {
    AskEverything(h, size);
    tskExifGetDataEnd(h);
  }
  WriteBytes(image, data, size);
  void* f = nullptr;
  const int fileOpened = tskExifOpenImage(image.c_str(), 0, &f);
  const int fromFile = Open(f, fileOpened);
  // An open without the load finds the block, and a load of it may still
  // fail: the container is told the same either way.
  Check(fromFile == fromMemory || (fromMemory == 0 && fromFile != 0), "memory and file opens disagree");
  if (fromFile) {
    if (tskExifLoadData(f)) AskEverything(f, size);
    tskExifGetDataEnd(f);
  }
  if (fromFile && fromFile != TSK_CONTAINER_JPEG) {
    WriteBytes(copy, data, size);
    Check(tskEnableDCFThumb(copy.c_str(), 0) == 0, "a thumbnail switch in another container succeeded");
    const Bytes after = ReadBytes(copy);
    Check(after == Bytes(data, data + size), "a thumbnail switch changed an image of another container");
  }
}

}  // namespace tsk::fuzz
