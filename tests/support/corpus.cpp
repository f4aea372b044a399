/*
 * Finds the corpus, hands out private copies of its JPEG files, and runs outside programs through
 * the shell. The copies are made on the first call and shared by later ones in the process.
 */
#include "support/corpus.h"

#include "support/test_util.h"

#include <stdio.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace tsk::test {

std::string CorpusDir() {
  const char* env = std::getenv("TESSARK_CORPUS");
  std::string dir = env ? env : std::string(TSK_SOURCE_DIR) + "/../shared/corpus";
  return std::filesystem::is_directory(dir) ? dir : std::string();
}

std::vector<std::string> CorpusFiles() {
  static std::vector<std::string> files;
  static bool made = false;
  if (made) return files;
  // Set before the directory is looked for, so a missing corpus is remembered as well.
  made = true;
  std::string dir = CorpusDir();
  if (dir.empty()) return files;
  static TempDir copies;  // removed when the process ends
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() != ".jpg") continue;
    std::string copy = copies.File(e.path().filename().string());
    std::filesystem::copy_file(e.path(), copy);
    files.push_back(copy);
  }
  // directory_iterator gives no fixed order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  // A command ended by a signal gives -1.
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace tsk::test
