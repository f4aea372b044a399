/*
 * Derives the user's configuration and temporary directories from environment variables, accepting
 * only absolute paths, and checks that a directory is private to the user.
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
  // Trimming keeps the slash of a bare "/", so appending to it would give "//.config".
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
  if (made != 0 && made != EEXIST) return false;
  FileStatus st;
  // EEXIST can also mean a file or a link, so the entry itself is examined; Lstat keeps a link
  // from passing as its target.
  if (env->Lstat(path, &st) != 0) return false;
  if (!S_ISDIR(st.mode)) return false;
  if (st.uid != env->EffectiveUid()) return false;
  // Mode 0750 leaves 0050 here and is refused.
  if (st.mode & (S_IRWXG | S_IRWXO)) return false;
  return true;
}

}  // namespace tsk
