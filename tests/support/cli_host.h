// Runs the tessark host as a program, the way a user or a script does, with
// a private configuration and temporary directory.
#ifndef TSK_TESTS_SUPPORT_CLI_HOST_H
#define TSK_TESTS_SUPPORT_CLI_HOST_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_util.h"

namespace tsk::test {

struct Result {
  int status = -1;  // exit status; -1 when the host did not exit normally
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path);

struct RunOptions {
  // stderr on the slave side of a pseudo-terminal; err holds what appeared.
  bool terminal = false;
  // What stdin reads.
  std::string stdinPath = "/dev/null";
  // Where stdout goes instead of out (which then stays empty), such as
  // /dev/full.
  std::string stdoutPath;
  // Extra NAME=VALUE settings of the environment.
  std::vector<std::string> env;
};

// Runs the host with a private configuration and temporary directory (never
// the real user's profile or camera data file), in TZ=UTC and C.UTF-8.
class Host {
 public:
  Host();
  Result Run(const std::vector<std::string>& args, bool terminal = false) const;
  Result Run(const std::vector<std::string>& args, const RunOptions& options) const;
  const TempDir& dir() const { return dir_; }
  // The private temporary directory ($TMPDIR).
  std::string tmp() const { return dir_.File("tmp"); }

 private:
  TempDir dir_;
};

// Whether this machine hands out pseudo-terminals (some sandboxes do not).
bool HaveTerminal();

// The JSON objects of a run's stdout, one per line; every line must parse.
std::vector<nlohmann::ordered_json> Lines(const std::string& out);

// The keys of an object in their order.
std::vector<std::string> Keys(const nlohmann::ordered_json& j);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_CLI_HOST_H
