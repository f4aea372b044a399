// What every fuzz target shares: a private scratch directory for the files
// the library reads and writes, and the check that stops a run on a broken
// promise.
#ifndef TSK_FUZZ_SCRATCH_H
#define TSK_FUZZ_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsk::fuzz {

using Bytes = std::vector<uint8_t>;

// A directory of this process's own, made on first use under $TMPDIR (or
// /tmp) and removed at exit. It also becomes the process's TMPDIR and
// XDG_CONFIG_HOME (as <dir>/tmp and <dir>/config), so the camera data file
// and the profile file the library uses are private to the run and never
// the user's own.
const std::string& ScratchDir();
// ScratchDir() + "/" + name.
std::string ScratchFile(const char* name);

// Whole-file helpers over the OS (the harness, like a test, may use it).
void WriteBytes(const std::string& path, const uint8_t* data, size_t size);
void WriteText(const std::string& path, const std::string& text);
// The file's bytes; empty when it is missing.
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);
void RemoveFile(const std::string& path);

// Where two runs of bytes of the same length differ: the first differing
// position (the length when none) and how many positions differ.
struct Difference {
  size_t first = 0, count = 0;
};
Difference Compare(const Bytes& before, const Bytes& after);

// Prints what went wrong and aborts, which libFuzzer and the replay program
// both report as a failure of the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

}  // namespace tsk::fuzz

#endif  // TSK_FUZZ_SCRATCH_H
