// Process-wide state of the library: one copy per loaded module, no locks
// (the library is called from one thread at a time).
#ifndef TSK_BASE_MODULE_H
#define TSK_BASE_MODULE_H

#include "tessark/types.h"

// The module's identity, through which its own string table is reached.
struct TSK_MODULE {
  const char* name;
};
typedef const TSK_MODULE* HINSTANCE;

// Set when the library is attached to the process, null before.
extern HINSTANCE g_hInstance;
// Whether the camera data file is consulted for the 35 mm factor.
extern BOOL g_bAutoDetectFactor;
// Receives resource strings for the display texts.
extern char g_szText[260];

#endif  // TSK_BASE_MODULE_H
