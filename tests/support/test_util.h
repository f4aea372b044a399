// Small helpers shared by the tests: scratch directories, whole-file I/O
// and a view of the error service's last report.
#ifndef TSK_TESTS_SUPPORT_TEST_UTIL_H
#define TSK_TESTS_SUPPORT_TEST_UTIL_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tessark/neskcomm.h"

namespace tsk::test {

using Bytes = std::vector<uint8_t>;

// A fresh directory under the build tree's scratch area, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The same for text files.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

// Sets an environment variable (value null: unsets it) for the life of the
// object, then restores what was there.
class ScopedEnvVar {
 public:
  ScopedEnvVar(const char* name, const char* value);
  ScopedEnvVar(const char* name, const std::string& value) : ScopedEnvVar(name, value.c_str()) {}
  ~ScopedEnvVar();
  ScopedEnvVar(const ScopedEnvVar&) = delete;
  ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Clears the error record on construction; tells what was reported since.
class ErrorCapture {
 public:
  ErrorCapture() { NeskClearErrInfo(); }
  // Number of reports made since construction (or the last Reset).
  unsigned Count() const;
  // Code of the last report, 0 when none.
  int LastCode() const;
  NESK_ERR_INFO Last() const;
  // Message of the last report, "" when it had none.
  std::string LastMessage() const { return Last().message; }
  void Reset() { NeskClearErrInfo(); }
};

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_TEST_UTIL_H
