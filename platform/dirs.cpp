/*
 * Works out the user's base directories from environment variables, falling back to the user
 * database or fixed paths, and checks or creates directories. Every lookup goes through the
 * current Env and nothing is cached, so a changed variable shows in the next call. Only the
 * directory check at the end can change the file system.
 */
#include "platform/dirs.h"

#include <errno.h>
#include <sys/stat.h>

#include "platform/env.h"

namespace tsk {

std::string GetEnvVar(const char* name) {
  std::string value;
  return Env::Current()->GetVariable(name, &value) ? value : std::string();
}

namespace {

void TrimSlashes(std::string& dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

// $HOME when absolute, else the home the user database records; "" when
// neither is absolute. No trailing separator ("/" stays "/").
std::string UserHomeDir() {
  std::string home = GetEnvVar("HOME");
  if (home.empty() || home[0] != '/') {
    std::string recorded;
    // On failure home keeps its empty or relative value, which the next test turns into "".
    if (Env::Current()->UserHome(&recorded) == 0) home = recorded;
  }
  if (home.empty() || home[0] != '/') return std::string();
  TrimSlashes(home);
  return home;
}

}  // namespace

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  auto add = [&dirs](std::string dir) {
    TrimSlashes(dir);
    // Runs after trimming, so "/usr/share/" and "/usr/share" count as one entry and the earlier
    // place wins.
    if (dir.empty() || dir[0] != '/') return;
    for (const std::string& d : dirs)
      if (d == dir) return;
    dirs.push_back(std::move(dir));
  };
  std::string home = GetEnvVar("XDG_DATA_HOME");
  if (home.empty() || home[0] != '/') {
    home = UserHomeDir();
    // A root home becomes "" first, giving "/.local/share" rather than "//.local/share".
    if (!home.empty()) home = (home == "/" ? "" : home) + "/.local/share";
  }
  add(home);
  std::string list = GetEnvVar("XDG_DATA_DIRS");
  if (list.empty()) list = "/usr/local/share:/usr/share";
  // For "/a:/b" (size 5) start takes 0, 3 and then 6, which ends the loop; a trailing ':' yields
  // one empty entry, which add drops.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    add(list.substr(start, end - start));
    start = end + 1;
  }
  return dirs;
}

bool IsRegularFile(const std::string& path) {
  FileStatus st;
  return Env::Current()->Stat(path, &st) == 0 && S_ISREG(st.mode);
}

std::string UserConfigDir() {
  std::string xdg = GetEnvVar("XDG_CONFIG_HOME");
  if (!xdg.empty() && xdg[0] == '/') {
    while (xdg.size() > 1 && xdg.back() == '/') xdg.pop_back();
    return xdg;
  }
  std::string home = GetEnvVar("HOME");
  if (home.empty() || home[0] != '/') {
    std::string recorded;
    if (Env::Current()->UserHome(&recorded) == 0) home = recorded;
  }
  // A relative home would put the profile wherever the process happens to be.
  if (home.empty() || home[0] != '/') return std::string();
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
  Env* env = Env::Current();
  const int made = env->MakeDirectory(path, 0700);
  // An existing path is not trusted yet: it must pass the same checks as a new one.
  if (made != 0 && made != EEXIST) return false;
  FileStatus st;
  // Lstat reports a symbolic link as itself, so the directory test below refuses it.
  if (env->Lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.mode)) return false;
  if (st.uid != env->EffectiveUid()) return false;
  // Mode 0750 leaves 0050 here and is refused; permissions are never tightened.
  if (st.mode & (S_IRWXG | S_IRWXO)) return false;
  return true;
}

}  // namespace tsk
