// Well-known directories of the user.
#ifndef TSK_PLATFORM_DIRS_H
#define TSK_PLATFORM_DIRS_H

#include <string>

namespace tsk {

// The value of an environment variable, "" when unset.
std::string GetEnvVar(const char* name);

// The user's configuration directory: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config, with the home the user database
// records when $HOME is not absolute. No trailing separator. "" when no
// absolute directory can be found.
std::string UserConfigDir();

// The base for temporary files: $TMPDIR when it is an absolute path, else /tmp.
std::string TempBaseDir();

// Makes sure path is a directory private to the calling user: created with
// mode 0700 when missing; refused (false) when it is a link, not a
// directory, owned by another user, or open to the group or others.
bool EnsurePrivateDirectory(const std::string& path);

}  // namespace tsk

#endif  // TSK_PLATFORM_DIRS_H
