// Drives a whole handle over arbitrary bytes, as a host would: open with and
// without loading, every typed query, every display text (and the ids just
// outside the range), the 35 mm equivalent with and without the camera
// table, the thumbnail and the sound clip (detected and written to scratch
// files), the path-based clip export, and the thumbnail switch on a scratch
// copy of the input.
//
// Beyond "no crash, no leak, no undefined behaviour" it checks what the
// library promises about its outputs: an extraction that returns 1 leaves
// exactly the bytes it was asked for, one that returns 0 leaves no file, and
// the switch changes nothing but the two bytes of the pointer tag.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/scratch.h"
#include "support/queries.h"
#include "exports/handle.h"
#include "tiff/exif_image.h"
#include "tessark/tessark.h"

namespace {

using tsk::fuzz::Bytes;
using tsk::fuzz::Check;

struct Paths {
  std::string image = tsk::fuzz::ScratchFile("image.jpg");
  std::string copy = tsk::fuzz::ScratchFile("switch.jpg");
  std::string thumb = tsk::fuzz::ScratchFile("thumb.jpg");
  std::string clip = tsk::fuzz::ScratchFile("clip.wav");
};

const Paths& P() {
  static const Paths paths;
  return paths;
}

// Every reading question of the shared table, then what it leaves out: the
// text ids just outside the range and the 35 mm value without the camera
// table. The make and model are asked twice: the second answer may come from
// the handle's cache.
void TypedQueries(void* h) {
  for (const tsk::test::Query& q : tsk::test::ReadingQueries()) q.run(h, std::string(), nullptr);
  CString text;
  tskExifGetManufacturerName(h, text);
  tskExifGetInputEquipmentModelName(h, text);
  tskEnableAutoDetectConversionFactor(0);
  double mm = 0;
  int detected = 0;
  tskExifGetE35mmFocalLength(h, mm, detected);
  tskEnableAutoDetectConversionFactor(1);
  CString out;
  tskExifGetDataString(h, EXIFSTR_DATE - 1, out);
  Check(tskExifIsExifFile(h) == 1, "a handle that was handed out is an Exif file");
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Thumbnail and clip: detection, then extraction into fresh scratch files.
void Outputs(void* h) {
  auto& file = *tsk::ImageOf(h);
  tsk::fuzz::RemoveFile(P().thumb);
  const int hasThumb = tskExifHasDCFThumb(h);
  const int gotThumb = tskExifGetDCFThumb(h, P().thumb.c_str());
  if (gotThumb) {
    Check(hasThumb == 1, "a thumbnail was written for a file that has none");
    const TIFF_ENTRY* length = file.Reader().Find(514, 1);
    Check(length != nullptr, "a thumbnail was written without a length tag");
    Check(tsk::fuzz::ReadBytes(P().thumb).size() == length->value, "thumbnail output is not the length the file gives");
  } else {
    Check(!tsk::fuzz::Exists(P().thumb), "a failed thumbnail extraction left an output file");
  }

  tsk::fuzz::RemoveFile(P().clip);
  const int hasClip = tskExifHasAudio(h);
  const int gotClip = tskExifGetAudio(h, P().clip.c_str());
  if (gotClip) {
    Check(hasClip == 1, "a clip was written for a file that has none");
    const Bytes wav = tsk::fuzz::ReadBytes(P().clip);
    Check(wav.size() >= 8 && std::memcmp(wav.data(), "RIFF", 4) == 0, "clip output does not start with RIFF");
    Check(uint64_t{Le32(wav.data() + 4)} + 8 == wav.size(), "clip output is not RIFF size + 8 bytes");
  } else {
    Check(!tsk::fuzz::Exists(P().clip), "a failed clip extraction left an output file");
  }
}

void ThroughHandle(int load) {
  void* h = nullptr;
  if (!tskExifGetDataBegin(P().image.c_str(), load, &h)) {
    Check(h == nullptr, "a failed open changed the handle output");
    return;
  }
  Check(h != nullptr, "a successful open handed out no handle");
  if (!load) {
    TypedQueries(h);  // before the load: nothing to find, nothing to break
    Outputs(h);
    tskExifLoadData(h);
  }
  TypedQueries(h);
  Outputs(h);
  if (!load) {
    tskExifLoadData(h);  // a repeated load starts afresh
    TypedQueries(h);
  }
  tskExifGetDataEnd(h);
}

// The differing bytes of two files of the same size: none, or exactly the
// two bytes of one tag field going from `from` to `to` in either byte order.
void CheckSwitch(const Bytes& before, const Bytes& after, uint16_t from, uint16_t to, int result) {
  Check(before.size() == after.size(), "the thumbnail switch changed the file's size");
  const auto [first, count] = tsk::fuzz::Compare(before, after);
  if (count == 0) return;
  Check(result == 1, "a thumbnail switch that failed changed the file");
  Check(count <= 2 && first + 1 < before.size(), "the thumbnail switch changed more than one tag field");
  // Both bytes of 513 and 10 differ, so the field starts at `first`.
  const uint8_t* b = &before[first];
  const uint8_t* a = &after[first];
  const bool le = b[0] == uint8_t(from) && b[1] == uint8_t(from >> 8) && a[0] == uint8_t(to) && a[1] == uint8_t(to >> 8);
  const bool be = b[0] == uint8_t(from >> 8) && b[1] == uint8_t(from) && a[0] == uint8_t(to >> 8) && a[1] == uint8_t(to);
  Check(le || be, "the thumbnail switch wrote something other than the pointer tag");
}

void Switch(const uint8_t* data, size_t size) {
  tsk::fuzz::WriteBytes(P().copy, data, size);
  const Bytes original(data, data + size);
  const int hidden = tskEnableDCFThumb(P().copy.c_str(), 0);
  const Bytes afterHide = tsk::fuzz::ReadBytes(P().copy);
  CheckSwitch(original, afterHide, 513, 10, hidden);
  const int shown = tskEnableDCFThumb(P().copy.c_str(), 1);
  CheckSwitch(afterHide, tsk::fuzz::ReadBytes(P().copy), 10, 513, shown);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  // A camera data file, so that the 35 mm query runs the table lookup on the
  // make and model the input gives.
  const std::string dir = std::string(getenv("TMPDIR")) + "/tessark-" + std::to_string(geteuid());
  mkdir(dir.c_str(), 0700);
  tsk::fuzz::WriteText(dir + "/Camera.dat",
                       "[FactorFor35mm]\nVersion=1\nTotalItemNo=2\n"
                       "[Camera0]\nManufacturer=acme\nMake=x100\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n"
                       "[Camera1]\nManufacturer=zed\nMake=z\nConversionFactor=153\nMinFocalLength=5\nMaxFocalLength=50\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tsk::fuzz::WriteBytes(P().image, data, size);
  ThroughHandle(0);
  ThroughHandle(1);
  tsk::fuzz::RemoveFile(P().clip);
  const int r = tskGetExifAudioData(P().image.c_str(), P().clip.c_str());
  Check(r == 1 || !tsk::fuzz::Exists(P().clip), "tskGetExifAudioData left an output without returning 1");
  Check(r >= -1 && r <= 1, "tskGetExifAudioData returned something other than 1, 0 or -1");
  tskGetExifAudioData(P().image.c_str(), nullptr);
  Switch(data, size);
  return 0;
}
