#include <cstdio>

#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    void* h = nullptr;
    NeskClearErrInfo();
    if (tskExifGetDataBegin(argv[i], 0, &h)) {
      std::printf("%s: Exif JPEG\n", argv[i]);
      tskExifGetDataEnd(h);
    } else {
      NESK_ERR_INFO e;
      if (NeskGetLastErrInfo(&e))
        std::fprintf(stderr, "%s: error %d\n", argv[i], e.code);
      else
        std::printf("%s: not an Exif JPEG\n", argv[i]);
      failed = 1;
    }
  }
  return failed;
}
