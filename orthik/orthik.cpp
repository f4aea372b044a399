// The exported operations: read the source whole, check or transform it in
// memory, and write the destination all or nothing.
#include "tessark/orthik.h"

#include <errno.h>

#include <cstring>
#include <vector>

#include "orthik/dihedral.h"
#include "orthik/file_io.h"
#include "orthik/lossless.h"
#include "platform/file_stat.h"

// Callers allocate these blocks themselves from the C header, and the functions below clear them
// by sizeof, so a size that grew would write past the block of a caller built against the old
// layout.
static_assert(sizeof(ORTHIK_INFO) == 32, "ORTHIK_INFO is a 32-byte block");
static_assert(sizeof(ORTHIK_EXTRA) == 20, "ORTHIK_EXTRA is a 20-byte block");

namespace {

using orthik::Operation;
using orthik::Status;

// A value outside the enum falls through to the final return and is reported as a bad argument.
// Without a default case, compilers can warn when a new Status is not mapped here.
int StatusCode(Status s) {
  switch (s) {
    case Status::kOk: return ORTHIK_OK;
    case Status::kNotJpeg: return ORTHIK_ERR_NOT_JPEG;
    case Status::kTruncated: return ORTHIK_ERR_TRUNCATED;
    case Status::kTooLarge: return ORTHIK_ERR_TOO_LARGE;
    case Status::kNoMemory: return ORTHIK_ERR_NO_MEMORY;
    case Status::kNotExact: return ORTHIK_ERR_NOT_EXACT;
    case Status::kTooSmall: return ORTHIK_ERR_TOO_SMALL;
    case Status::kReadFailed: return ORTHIK_ERR_READ;
    case Status::kWriteFailed: return ORTHIK_ERR_WRITE;
    case Status::kBadArgument: return ORTHIK_ERR_BAD_ARGUMENT;
    case Status::kThumbnailNotHidden: return ORTHIK_ERR_THUMBNAIL;
    case Status::kNoCodec: return ORTHIK_ERR_NO_CODEC;
  }
  return ORTHIK_ERR_BAD_ARGUMENT;
}

// ORTHIK_OP_AUTO has no case because its operation depends on the source's orientation, which Run
// looks up after reading the file. When this returns false, *op is left as it was.
bool OperationOf(int code, Operation* op) {
  switch (code) {
    case ORTHIK_OP_HFLIP: *op = Operation::kHFlip; return true;
    case ORTHIK_OP_VFLIP: *op = Operation::kVFlip; return true;
    case ORTHIK_OP_ROTATE90: *op = Operation::kRotate90; return true;
    case ORTHIK_OP_ROTATE180: *op = Operation::kRotate180; return true;
    case ORTHIK_OP_ROTATE270: *op = Operation::kRotate270; return true;
    case ORTHIK_OP_TRANSPOSE: *op = Operation::kTranspose; return true;
    case ORTHIK_OP_TRANSVERSE: *op = Operation::kTransverse; return true;
    default: return false;
  }
}

// Whether two paths name one file (through links too).
bool SameFile(const char* a, const char* b) {
  // Device and inode together identify a file whatever path leads to it. A path that cannot be
  // examined or does not exist counts as different, so a destination that is still to be created
  // is written as usual.
  tsk::FileIdentity x, y;
  bool settled;
  return tsk::StatFile(a, &x, &settled) && tsk::StatFile(b, &y, &settled) && x.exists && y.exists &&
         x.device == y.device && x.inode == y.inode;
}

// Reads source whole; on failure sets r's status (and osError) and gives
// false.
bool ReadSource(const char* source, orthik::FileBytes* in, ORTHIK_RESULT* r, CFile* hold = nullptr) {
  if (orthik::ReadWholeFile(source, in, &r->osError, hold)) return true;
  r->status = r->osError == ENOMEM ? ORTHIK_ERR_NO_MEMORY : ORTHIK_ERR_READ;
  return false;
}

void FillInfo(const orthik::ImageFacts& f, ORTHIK_INFO* info) {
  // Clearing the whole block first leaves zero in whatever is not assigned below, rather than the
  // caller's old bytes.
  std::memset(info, 0, sizeof *info);
  info->width = f.width;
  info->height = f.height;
  info->components = f.components;
  info->subsampling = f.subsampling;
  info->mcuWidth = f.mcuWidth;
  info->mcuHeight = f.mcuHeight;
  info->progressive = f.progressive ? 1 : 0;
}

// What an inspection or a transform learnt of the source, for the caller.
void FillSourceFacts(const orthik::Outcome& oc, ORTHIK_RESULT* r) {
  r->neededBytes = oc.needed;
  r->limitBytes = oc.limit;
  r->sourceWidth = oc.facts.width;
  r->sourceHeight = oc.facts.height;
  r->mcuWidth = oc.facts.mcuWidth;
  r->mcuHeight = oc.facts.mcuHeight;
}

// The check behind OrthikGetInfo and OrthikGetInfoResult: r is filled
// either way, info only on success.
int Check(const char* source, unsigned long long memoryLimit, ORTHIK_INFO* info, ORTHIK_RESULT* r) {
  std::memset(r, 0, sizeof *r);
  // Preset so that the argument check can simply return 0; each later exit sets a status of its
  // own.
  r->status = ORTHIK_ERR_BAD_ARGUMENT;
  if (!source || !*source) return 0;
  try {
    orthik::FileBytes in;
    if (!ReadSource(source, &in, r)) return 0;
    orthik::Outcome oc;
    const Status st = orthik::Inspect(in.data.get(), in.size, memoryLimit, &oc);
    r->status = StatusCode(st);
    // Copied before the status is tested, so that a refused source still reports the needed and
    // permitted bytes. The result's own width and height are set only on success.
    FillSourceFacts(oc, r);
    if (st != Status::kOk) return 0;
    r->width = oc.facts.width;
    r->height = oc.facts.height;
    if (info) FillInfo(oc.facts, info);
    return 1;
  } catch (...) {
    // Out of memory, mostly; nothing may escape into a C caller.
    r->status = ORTHIK_ERR_NO_MEMORY;
    return 0;
  }
}

int Run(const char* source, const char* destination, const ORTHIK_REQUEST& rq, ORTHIK_RESULT* r) {
  std::memset(r, 0, sizeof *r);
  r->status = ORTHIK_ERR_BAD_ARGUMENT;
  if (!source || !*source || !destination || !*destination) return 0;
  if (rq.copy < ORTHIK_COPY_ALL || rq.copy > ORTHIK_COPY_NONE) return 0;
  if (rq.flags & ~(ORTHIK_PERFECT | ORTHIK_HIDE_THUMBNAIL | ORTHIK_SHOWN | ORTHIK_KEEP_ORIENTATION)) return 0;
  orthik::Request req;
  const bool automatic = rq.operation == ORTHIK_OP_AUTO;
  if (!automatic && !OperationOf(rq.operation, &req.op)) return 0;
  if ((rq.flags & ORTHIK_KEEP_ORIENTATION) && !(rq.flags & ORTHIK_SHOWN) && !automatic) return 0;
  req.copy = rq.copy == ORTHIK_COPY_ALL ? orthik::Copy::kAll
             : rq.copy == ORTHIK_COPY_EXIF ? orthik::Copy::kExif
                                           : orthik::Copy::kNone;
  req.perfect = rq.flags & ORTHIK_PERFECT;
  req.hideThumbnail = rq.flags & ORTHIK_HIDE_THUMBNAIL;
  req.memoryLimit = rq.memoryLimit;
  const bool shown = automatic || (rq.flags & ORTHIK_SHOWN);
  // Without the Exif segment there is no Orientation to keep: the pixels
  // come out upright, or the result would show turned.
  const bool keep = (rq.flags & ORTHIK_KEEP_ORIENTATION) && rq.copy != ORTHIK_COPY_NONE;

  orthik::Outcome oc;
  try {
    // A file turned in place is held exclusively from before its read to
    // its replacement, the lock the thumbnail switch takes: a second writer
    // of it is refused as busy instead of losing this one's update, or this
    // one its.
    CFile held;
    const bool inPlace = SameFile(source, destination);
    orthik::FileBytes in;
    if (!ReadSource(source, &in, r, inPlace ? &held : nullptr)) return 0;
    // The result points into the source's bytes, which therefore stay
    // until it is written.
    orthik::Output out;
    bool unchanged = false;
    if (shown) {
      // The stored pixels show as ShownBy(o) turns them. Upright pixels:
      // first show them, then do the operation. Kept Orientation: the
      // pixels get what, once o shows them, is the operation on the shown
      // picture: show, operate, unshow.
      r->orientation = orthik::OrientationOf(in.data.get(), in.size);
      const Operation show = orthik::ShownBy(r->orientation);
      const Operation asked = automatic ? Operation::kNone : req.op;
      req.op = keep ? orthik::Compose(orthik::Compose(show, asked), orthik::Inverse(show))
                    : orthik::Compose(show, asked);
      req.resetOrientation = !keep && show != Operation::kNone;
      req.turnThumbnail = true;
      req.hideThumbnail = false;
      unchanged = req.op == Operation::kNone && !req.resetOrientation;
    }
    if (unchanged) {
      // Nothing moves: the file itself is the result, checked up to its
      // frame only.
      oc.status = orthik::Peek(in.data.get(), in.size, req.memoryLimit, &oc);
      FillSourceFacts(oc, r);
      if (oc.status != Status::kOk) {
        r->status = StatusCode(oc.status);
        return 0;
      }
      r->width = oc.facts.width;
      r->height = oc.facts.height;
      if (SameFile(source, destination)) {
        r->status = ORTHIK_OK;
        return 1;
      }
      out.Append(in.data.get(), in.size);
    } else {
      orthik::Transform(in.data.get(), in.size, req, &out, &oc);
      FillSourceFacts(oc, r);
      if (oc.status != Status::kOk) {
        r->status = StatusCode(oc.status);
        // Refused as not exact: the size that trimming would have given,
        // for the caller to say what the refusal saved.
        if (oc.status == Status::kNotExact) {
          r->width = oc.width;
          r->height = oc.height;
        }
        return 0;
      }
      r->width = oc.width;
      r->height = oc.height;
      r->thumbnail = oc.thumbnailTransformed ? 2 : oc.thumbnailHidden ? 1 : 0;
    }
    if (const int err = orthik::ReplaceFile(destination, out, inPlace ? &held : nullptr)) {
      r->status = ORTHIK_ERR_WRITE;
      r->osError = err;
      return 0;
    }
    r->written = 1;
    r->status = ORTHIK_OK;
    return 1;
  } catch (...) {
    // Out of memory, mostly; nothing may escape into a C caller.
    r->status = ORTHIK_ERR_NO_MEMORY;
    return 0;
  }
}

// Backs the simple entry points. The zeroed request leaves the flags clear and memoryLimit at 0,
// and the detailed result is dropped, so those callers learn only success or failure.
int Apply(const char* source, const char* destination, int operation) {
  ORTHIK_REQUEST rq = {};
  rq.operation = operation;
  ORTHIK_RESULT r;
  return Run(source, destination, rq, &r);
}

}  // namespace

extern "C" {

int OrthikTransform(const char* source, const char* destination, const ORTHIK_REQUEST* request,
                    ORTHIK_RESULT* result) {
  ORTHIK_RESULT local;
  // The local block stands in for a null result, so Run can fill r without testing it.
  ORTHIK_RESULT* r = result ? result : &local;
  if (!request) {
    std::memset(r, 0, sizeof *r);
    r->status = ORTHIK_ERR_BAD_ARGUMENT;
    return 0;
  }
  return Run(source, destination, *request, r);
}

// Non-zero flags are refused before the source is opened. A memory limit of 0 is passed on, and
// extra is cleared only on success, so after a failure neither info nor extra has been touched.
int OrthikGetInfo(const char* source, ORTHIK_INFO* info, ORTHIK_EXTRA* extra, int flags) {
  if (flags != 0) return 0;
  ORTHIK_RESULT r;
  if (!Check(source, 0, info, &r)) return 0;
  if (extra) std::memset(extra, 0, sizeof *extra);
  return 1;
}

int OrthikGetInfoResult(const char* source, unsigned long long memoryLimit, ORTHIK_INFO* info,
                        ORTHIK_RESULT* result) {
  ORTHIK_RESULT local;
  return Check(source, memoryLimit, info, result ? result : &local);
}

int OrthikHFlip(const char* source, const char* destination) { return Apply(source, destination, ORTHIK_OP_HFLIP); }

int OrthikVFlip(const char* source, const char* destination) { return Apply(source, destination, ORTHIK_OP_VFLIP); }

// Only these three angles are accepted: 0, 360 and negative values return 0 without opening either
// file.
int OrthikRotate(const char* source, const char* destination, int angle) {
  switch (angle) {
    case 90: return Apply(source, destination, ORTHIK_OP_ROTATE90);
    case 180: return Apply(source, destination, ORTHIK_OP_ROTATE180);
    case 270: return Apply(source, destination, ORTHIK_OP_ROTATE270);
    default: return 0;
  }
}

// Mirrors across the diagonal from top left to bottom right, which exchanges width and height.
int OrthikTranspose(const char* source, const char* destination) {
  return Apply(source, destination, ORTHIK_OP_TRANSPOSE);
}

// Mirrors across the other diagonal, from top right to bottom left.
int OrthikTransverse(const char* source, const char* destination) {
  return Apply(source, destination, ORTHIK_OP_TRANSVERSE);
}

}  // extern "C"
