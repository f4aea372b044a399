// --keep-mtime: a file changed in place keeps the access and modification
// times it had before, to the nanosecond, so that photo managers and backups
// that sort or sync by time see no change.
#ifndef TESSARK_CLI_KEEP_MTIME_H
#define TESSARK_CLI_KEEP_MTIME_H

#include <sys/stat.h>

#include <string>

namespace tessark_cli {

class KeptTimes {
 public:
  // Reads path's times (following a symbolic link, as the change does).
  // False with error set when path cannot be looked at.
  bool Capture(const std::string& path, std::string& error);
  // Sets path's access and modification times to those captured. False with
  // error set when they cannot be set (the file changed in place stays
  // changed).
  bool Restore(const std::string& path, std::string& error) const;

 private:
  struct timespec times_[2] = {};
  bool captured_ = false;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_KEEP_MTIME_H
