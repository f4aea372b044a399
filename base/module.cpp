// Module attach and detach. The shared library's load runs Attach before any
// export can be called; its unload runs Detach after the last. Objects with
// static storage (the camera table) are built before Attach and destroyed,
// with what they own, when the module unloads.
#include "base/module.h"

namespace {
const TSK_MODULE kModule = {"tessark"};

__attribute__((constructor)) void Attach() { g_hInstance = &kModule; }
__attribute__((destructor)) void Detach() { g_hInstance = nullptr; }
}  // namespace

HINSTANCE g_hInstance = nullptr;
std::atomic<BOOL> g_bAutoDetectFactor{1};
thread_local char g_szText[260] = "";
