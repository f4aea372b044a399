/*
 * Fills a table of TurboJPEG function pointers by symbol name and keeps one copy, with the outcome
 * of the load, for the whole process.
 */
#include "platform/turbojpeg.h"

#include "platform/shared_library.h"

#ifndef TSK_TURBOJPEG_SONAME
#error "TSK_TURBOJPEG_SONAME: the soname of the TurboJPEG library built against"
#endif

namespace tsk {
namespace {

struct Loaded {
  TurboJpegApi api;
  bool ok = false;
  std::string error;
};

}  // namespace

const char* TurboJpegSoname() { return TSK_TURBOJPEG_SONAME; }

bool LoadTurboJpeg(Env* env, TurboJpegApi* api, std::string* error) {
  // The compiler cannot check that a symbol name belongs to its member: a mismatched pair still
  // compiles and calls the wrong function.
  const LibraryFunction functions[] = {
      Bind("tjInitTransform", &api->initTransform),
      Bind("tjInitCompress", &api->initCompress),
      Bind("tjInitDecompress", &api->initDecompress),
      Bind("tjDestroy", &api->destroy),
      Bind("tjFree", &api->free),
      Bind("tjAlloc", &api->alloc),
      Bind("tjGetErrorStr2", &api->getErrorStr2),
      Bind("tjDecompressHeader3", &api->decompressHeader3),
      Bind("tjTransform", &api->transform),
      Bind("tjCompress2", &api->compress2),
      Bind("tjDecompress2", &api->decompress2),
  };
  return LoadLibraryFunctions(env, TurboJpegSoname(), functions, sizeof functions / sizeof functions[0], error);
}

const TurboJpegApi* TurboJpeg(std::string* error) {
  // Threads arriving during the first call wait for this initializer. A failed load is stored like
  // a good one, but an exception stores nothing, so the next call runs it again.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadTurboJpeg(Env::Current(), &l.api, &l.error);
    return l;
  }();
  // On success *error keeps what the caller had in it.
  if (!loaded.ok && error) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

}  // namespace tsk
