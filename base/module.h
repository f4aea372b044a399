// State of the library: one copy per loaded module, safe to use from many
// threads at once (different handles on different threads).
#ifndef TSK_BASE_MODULE_H
#define TSK_BASE_MODULE_H

#include <atomic>

#include "tessark/types.h"

// The module's identity, through which its own string table is reached.
struct TSK_MODULE {
  const char* name;
};
typedef const TSK_MODULE* HINSTANCE;

// Set when the library is attached to the process, null before.
extern HINSTANCE g_hInstance;
// Whether the camera data file is consulted for the 35 mm factor. Set and
// read from any thread.
extern std::atomic<BOOL> g_bAutoDetectFactor;
// Receives resource strings for the display texts; one per thread, so that
// texts made on different threads at once never mix.
extern thread_local char g_szText[260];

#endif  // TSK_BASE_MODULE_H
