#include "jpeg/exif_file.h"

BOOL CExifFile::LoadData() { return 0; }
