// TurboJPEG, loaded when the first transform or encoding needs it.
//
// The functions are the library's own (turbojpeg.h), reached through a table
// filled once per process: the process maps libturbojpeg only from its first
// call of TurboJpeg() on.
#ifndef TSK_PLATFORM_TURBOJPEG_H
#define TSK_PLATFORM_TURBOJPEG_H

#include <turbojpeg.h>

#include <string>

#include "platform/env.h"

namespace tsk {

struct TurboJpegApi {
  decltype(&::tjInitTransform) initTransform = nullptr;
  decltype(&::tjInitCompress) initCompress = nullptr;
  decltype(&::tjInitDecompress) initDecompress = nullptr;
  decltype(&::tjDestroy) destroy = nullptr;
  decltype(&::tjFree) free = nullptr;
  decltype(&::tjAlloc) alloc = nullptr;
  decltype(&::tjGetErrorStr2) getErrorStr2 = nullptr;
  decltype(&::tjDecompressHeader3) decompressHeader3 = nullptr;
  decltype(&::tjTransform) transform = nullptr;
  decltype(&::tjCompress2) compress2 = nullptr;
  decltype(&::tjDecompress2) decompress2 = nullptr;
};

// The name TurboJPEG is loaded by ("libturbojpeg.so.0"), the one this
// program was built against.
const char* TurboJpegSoname();

// Loads TurboJPEG through env into *api. False, with the reason in *error,
// when the library or one of its functions is missing.
bool LoadTurboJpeg(Env* env, TurboJpegApi* api, std::string* error);

// The process's TurboJPEG, loaded on the first call through the current
// Env; null when it could not be loaded, and then on every later call too,
// with the reason in *error (when error is not null). Safe from any thread.
const TurboJpegApi* TurboJpeg(std::string* error = nullptr);

}  // namespace tsk

#endif  // TSK_PLATFORM_TURBOJPEG_H
