#include "platform/shared_library.h"

#include <cstring>
#include <vector>

namespace tsk {

bool LoadLibraryFunctions(Env* env, const std::string& soname, const LibraryFunction* functions, size_t count,
                          std::string* error) {
  std::string why;
  void* library = env->OpenLibrary(soname, false, &why);
  if (!library) {
    *error = why.empty() ? soname + ": cannot be loaded" : why;
    return false;
  }
  // All found before any slot is set: a caller never holds half a table.
  std::vector<void*> found(count);
  for (size_t i = 0; i < count; ++i) {
    found[i] = env->LibrarySymbol(library, functions[i].symbol);
    if (!found[i]) {
      *error = soname + ": no symbol " + functions[i].symbol;
      return false;
    }
  }
  // A function pointer has the size and representation of an object
  // pointer on every platform this runs on (POSIX requires it of dlsym).
  for (size_t i = 0; i < count; ++i) std::memcpy(functions[i].slot, &found[i], sizeof(void*));
  return true;
}

}  // namespace tsk
