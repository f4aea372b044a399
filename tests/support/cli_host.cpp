/*
 * Starts the command-line program as a child process and collects its exit status, stdout and
 * stderr for a test to check. Host::Run builds the environment and arguments, redirects the
 * standard streams at spawn time, then waits for the child and reads back what it wrote. Lines and
 * Keys turn captured stdout into JSON values and key lists. Runs of one Host share its directory,
 * so files left under config or tmp are there for the next run, while the capture files are
 * truncated when a run opens them.
 */
#include "support/cli_host.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace tsk::test {

std::string Slurp(const std::string& path) {
  Bytes b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

Host::Host() {
  std::filesystem::create_directories(dir_.File("config"));
  std::filesystem::create_directories(dir_.File("tmp"));
}

Result Host::Run(const std::vector<std::string>& args, bool terminal) const {
  RunOptions o;
  o.terminal = terminal;
  return Run(args, o);
}

Result Host::Run(const std::vector<std::string>& args, const RunOptions& options) const {
    const bool terminal = options.terminal;
    // The data directories are the run's own too, so that a camera table
    // installed on the machine does not change what the host computes.
    std::vector<std::string> env = {"XDG_CONFIG_HOME=" + dir_.File("config"), "TMPDIR=" + dir_.File("tmp"),
                                    "XDG_DATA_HOME=" + dir_.File("data"), "XDG_DATA_DIRS=" + dir_.File("data"),
                                    "TZ=UTC", "LC_ALL=C.UTF-8"};
    // The caller's settings go in front of the private ones because getenv takes the first match:
    // an extra TZ=Asia/Tokyo wins over TZ=UTC.
    env.insert(env.begin(), options.env.begin(), options.env.end());
    for (char** e = environ; *e; ++e) {
      std::string s(*e);
      bool overridden = false;
      // Names are compared up to and including the '=', so TZ=UTC hides an inherited TZ but not an
      // inherited TZDIR.
      for (const std::string& mine : env) overridden |= s.compare(0, s.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
      if (!overridden) env.push_back(s);
    }
    std::vector<std::string> argv = {TSK_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers refer into argv and env, so neither vector may change between here and the
    // spawn.
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    const std::string outPath = dir_.File("stdout"), errPath = dir_.File("stderr");
    int master = -1, slave = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath.c_str(), O_RDONLY, 0);
    if (options.stdoutPath.empty())
      posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    else
      posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.c_str(), O_WRONLY, 0);
    if (terminal) {
      EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      // The child performs the actions in the order they were added, so the slave has to be
      // duplicated onto stderr before it is closed.
      posix_spawn_file_actions_adddup2(&actions, slave, 2);
      posix_spawn_file_actions_addclose(&actions, slave);
      posix_spawn_file_actions_addclose(&actions, master);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    Result r;
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << cargv[0];
      return r;
    }
    if (terminal) {
      // As long as this process held the slave open too, the terminal would outlive the host and
      // the read loop would never end.
      close(slave);
      // Read until the host's end closes the terminal (EIO), so that it
      // never blocks on a full terminal buffer.
      char buf[4096];
      for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) r.err.append(buf, n);
        else if (n < 0 && errno == EINTR) continue;
        else break;
      }
      close(master);
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    // A host killed by a signal gives -1, the same status as one that could not be started.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
    if (options.stdoutPath.empty()) r.out = Slurp(outPath);
    if (!terminal) r.err = Slurp(errPath);
    return r;
}

bool HaveTerminal() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
  close(master);
  close(slave);
  return true;
}

std::vector<nlohmann::ordered_json> Lines(const std::string& out) {
  std::vector<nlohmann::ordered_json> v;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    // With exceptions off, a bad line (an empty one included) parses to a discarded value. It
    // fails the test but is still added, so v[i] stays line i.
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(line, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << line;
    v.push_back(j);
  }
  return v;
}

std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
  std::vector<std::string> k;
  for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
  return k;
}


}  // namespace tsk::test
