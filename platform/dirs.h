// Well-known directories of the user.
#ifndef TSK_PLATFORM_DIRS_H
#define TSK_PLATFORM_DIRS_H

#include <string>
#include <vector>

namespace tsk {

// The value of an environment variable, "" when unset.
std::string GetEnvVar(const char* name);

// The user's configuration directory: $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config, with the home the user database
// records when $HOME is not absolute. No trailing separator. "" when no
// absolute directory can be found.
std::string UserConfigDir();

// The base directories of shared data, most important first:
// $XDG_DATA_HOME (else $HOME/.local/share, with the home found as for
// UserConfigDir), then each entry of $XDG_DATA_DIRS (else /usr/local/share
// and /usr/share). Relative entries are left out, as the XDG base directory
// rules say; none has a trailing separator, and none appears twice.
std::vector<std::string> DataDirs();

// Whether path names a regular file (following links).
bool IsRegularFile(const std::string& path);

// The base for temporary files: $TMPDIR when it is an absolute path, else /tmp.
std::string TempBaseDir();

// Makes sure path is a directory private to the calling user: created with
// mode 0700 when missing; refused (false) when it is a link, not a
// directory, owned by another user, or open to the group or others.
bool EnsurePrivateDirectory(const std::string& path);

}  // namespace tsk

#endif  // TSK_PLATFORM_DIRS_H
