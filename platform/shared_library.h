// Shared libraries that the library needs for some work only (ICU for date
// texts in a locale, TurboJPEG for transforms), opened when that work first
// comes, not when the process starts: a process that never needs them never
// maps or relocates them.
#ifndef TSK_PLATFORM_SHARED_LIBRARY_H
#define TSK_PLATFORM_SHARED_LIBRARY_H

#include <cstddef>
#include <string>

#include "platform/env.h"

namespace tsk {

// One function to look up: its symbol name and where its address goes.
struct LibraryFunction {
  const char* symbol;
  void* slot;  // the address of a function pointer of the function's type
};

// Binds the function pointer *slot to symbol.
template <class F>
LibraryFunction Bind(const char* symbol, F** slot) {
  return LibraryFunction{symbol, slot};
}

// Opens soname through env (never closed again) and sets every slot of
// functions[0..count) to its symbol's address. True when the library and
// every symbol were found; false otherwise, with *error saying which
// library or symbol is missing ("libx.so.1: cannot open shared object
// file: ..." or "libx.so.1: no symbol f_1"), and every slot left as it was.
bool LoadLibraryFunctions(Env* env, const std::string& soname, const LibraryFunction* functions, size_t count,
                          std::string* error);

}  // namespace tsk

#endif  // TSK_PLATFORM_SHARED_LIBRARY_H
