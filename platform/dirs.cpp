#include "platform/dirs.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsk {

std::string GetEnvVar(const char* name) {
  const char* v = getenv(name);
  return v ? std::string(v) : std::string();
}

std::string UserConfigDir() {
  std::string xdg = GetEnvVar("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') {
    while (xdg.size() > 1 && xdg.back() == '/') xdg.pop_back();
    return xdg;
  }
  std::string home = GetEnvVar("HOME");
  if (home.empty() || home[0] != '/') {
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
      home = res->pw_dir;
  }
  if (home.empty()) return std::string();
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home == "/" ? "/.config" : home + "/.config";
}

std::string TempBaseDir() {
  std::string t = GetEnvVar("TMPDIR");
  if (!t.empty() && t[0] == '/') {
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    return t;
  }
  return "/tmp";
}

bool EnsurePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != geteuid()) return false;
  if (st.st_mode & (S_IRWXG | S_IRWXO)) return false;
  return true;
}

}  // namespace tsk
