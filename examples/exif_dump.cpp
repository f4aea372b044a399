// A small application built against an installed tessark: prints the make,
// model and the display texts of each file named on the command line.
#include <tessark/neskcomm.h>
#include <tessark/tessark.h>

#include <cstdio>

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    void* h = nullptr;
    NeskClearErrInfo();
    if (!tskExifGetDataBegin(argv[i], 1, &h)) {
      NESK_ERR_INFO e;
      if (NeskGetLastErrInfo(&e))
        std::fprintf(stderr, "%s: error %d\n", argv[i], e.code);
      else
        std::fprintf(stderr, "%s: not an Exif JPEG\n", argv[i]);
      failed = 1;
      continue;
    }
    CString make, model;
    std::printf("%s\n", argv[i]);
    if (tskExifGetManufacturerName(h, make)) std::printf("  make: %s\n", make.c_str());
    if (tskExifGetInputEquipmentModelName(h, model)) std::printf("  model: %s\n", model.c_str());
    for (unsigned id = EXIFSTR_DATE; id <= EXIFSTR_EXPOSURE_BIAS; ++id) {
      CString text;
      if (tskExifGetDataString(h, id, text) && !text.IsEmpty()) std::printf("  %u: %s\n", id, text.c_str());
    }
    tskExifGetDataEnd(h);
  }
  return failed;
}
