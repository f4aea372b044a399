// Arbitrary bytes and one failing file operation or allocation at a place
// the input chooses: the first four bytes pick the kind of operation, its
// number within the run and the way it fails; the rest is the image file.
// The run opens the image with and without loading, reads every field and
// text, extracts the thumbnail and the clip, switches the thumbnail and
// rotates the image, through the fault-injecting Env of the tests.
//
// With one fault in a run, every call makes at most one error report, an
// extraction that returns 0 leaves no output, one that returns 1 leaves the
// whole run of bytes, and the switch leaves the image with its old bytes or
// with one tag field rewritten (or, when the injected fault cuts that very
// write short, with one byte of it).
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "fuzz/scratch.h"
#include "exports/handle.h"
#include "tiff/exif_image.h"
#include "support/fault_env.h"
#include "support/queries.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace {

using tsk::fuzz::Bytes;
using tsk::fuzz::Check;
using tsk::test::Fault;
using tsk::test::FaultEnv;
using tsk::test::Op;

constexpr Fault kFaults[] = {Fault::kShort, Fault::kEmpty, Fault::kFileError, Fault::kMemoryError};

// Runs one export and checks that it reported at most `limit` times: once
// for a call that reads one value, twice for the texts that read a second
// value when the first cannot be read (exposure time, f-number), each
// failure once. This holds on a handle whose load failed too: a directory
// whose read failed is not read again until the next load.
template <class F>
int Call(F&& f, unsigned limit = 1) {
  NeskClearErrInfo();
  const int r = f();
  NESK_ERR_INFO e;
  NeskGetLastErrInfo(&e);
  Check(e.count <= limit, "one failure was reported more than once");
  return r;
}

struct Files {
  std::string image = tsk::fuzz::ScratchFile("image.jpg");
  std::string out = tsk::fuzz::ScratchFile("out.bin");
  std::string turned = tsk::fuzz::ScratchFile("turned.jpg");
};

void Extract(void* h, const Files& f, bool thumbnail, unsigned limit) {
  tsk::fuzz::RemoveFile(f.out);
  const int r = Call([&] { return thumbnail ? tskExifGetDCFThumb(h, f.out.c_str()) : tskExifGetAudio(h, f.out.c_str()); },
                     limit);
  if (!r) {
    Check(!tsk::fuzz::Exists(f.out), "a failed extraction left an output");
    return;
  }
  const Bytes out = tsk::fuzz::ReadBytes(f.out);
  if (thumbnail) {
    const TIFF_ENTRY* length = tsk::ImageOf(h)->Reader().Find(514, 1);
    Check(length && out.size() == length->value, "a thumbnail output of the wrong length");
  } else {
    Check(out.size() >= 8 && std::memcmp(out.data(), "RIFF", 4) == 0, "a clip output that is not a RIFF file");
  }
}

// Every reading question of the shared table. The texts that read a second
// value when the first cannot be read (exposure time, f-number) may report
// twice.
void Queries(void* h, unsigned limit) {
  const std::string twice[] = {"text" + std::to_string(EXIFSTR_EXPOSURE_TIME), "text" + std::to_string(EXIFSTR_FNUMBER)};
  for (const tsk::test::Query& q : tsk::test::ReadingQueries()) {
    const bool twoValues = q.name == twice[0] || q.name == twice[1];
    Call([&] { return q.run(h, std::string(), nullptr); }, twoValues ? 2 : limit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const Files f;
  const Op op = tsk::test::kFileOps[data[0] % std::size(tsk::test::kFileOps)];
  const int n = data[1] | (data[2] & 0x3F) << 8;
  const Fault fault = kFaults[data[3] % 4];
  const uint8_t* image = data + 4;
  const size_t imageSize = size - 4;
  tsk::fuzz::WriteBytes(f.image, image, imageSize);
  tsk::fuzz::RemoveFile(f.turned);

  FaultEnv env;
  env.FailAt(op, n, fault);
  tsk::test::ScopedEnv scoped(&env);
  for (int load : {0, 1}) {
    void* h = nullptr;
    if (!Call([&] { return tskExifGetDataBegin(f.image.c_str(), load, &h); })) {
      Check(h == nullptr, "a failed open wrote the handle");
      continue;
    }
    if (!load) Call([&] { return tskExifLoadData(h); });
    Queries(h, 1);
    Extract(h, f, true, 1);
    Extract(h, f, false, 1);
    Call([&] { return tskExifGetDataEnd(h); });
  }

  const Bytes before = tsk::fuzz::ReadBytes(f.image);
  const bool writeFault = op == Op::kWrite && env.Injected() == 0;
  const int switched = Call([&] { return tskEnableDCFThumb(f.image.c_str(), 0); });
  const Bytes after = tsk::fuzz::ReadBytes(f.image);
  Check(before.size() == after.size(), "the switch changed the file's size");
  const auto [first, changed] = tsk::fuzz::Compare(before, after);
  const bool torn = writeFault && env.Injected() == 1 && fault == Fault::kShort;
  Check(changed == 0 || (changed <= 2 && after.size() - first >= 2 && (switched || op == Op::kClose || torn)),
        "the switch changed more than one tag field, or changed the file and failed");

  if (Call([&] { return tskExifJpgRotate(f.image.c_str(), f.turned.c_str(), 90); }) != 1) {
    Check(!tsk::fuzz::Exists(f.turned), "a failed rotation left a destination");
  }
  return 0;
}
