// Placeholder until the transforms land: every operation fails.
#include "tessark/orthik.h"

extern "C" {
int OrthikGetInfo(const char*, ORTHIK_INFO*, ORTHIK_EXTRA*, int) { return 0; }
int OrthikHFlip(const char*, const char*) { return 0; }
int OrthikVFlip(const char*, const char*) { return 0; }
int OrthikRotate(const char*, const char*, int) { return 0; }
}
