/*
 * Gathers a command's input names from its arguments and from a list. Once the command line is
 * parsed, TakeListedNames checks the options, ReadNameList loads the whole list into memory and
 * SplitNameList cuts it up. Names reach the caller's vector only in the last step of
 * SplitNameList, so a failure before that adds none.
 */
#include "name_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "utf8.h"

namespace tessark_cli {

bool SplitNameList(const std::string& list, bool nul, std::vector<std::string>& names, std::string& error) {
  std::vector<std::string> found;
  const char end = nul ? '\0' : '\n';
  for (size_t at = 0; at < list.size();) {
    size_t stop = list.find(end, at);
    // The last name may lack its end byte: for "a\nb" the second search finds nothing, stop
    // becomes 3 and at becomes 4, which ends the loop.
    if (stop == std::string::npos) stop = list.size();
    std::string name = list.substr(at, stop - at);
    at = stop + 1;
    if (!nul) {
      // Done before the test for an empty name, so that a line holding only "\r" is skipped too.
      if (!name.empty() && name.back() == '\r') name.pop_back();
      if (name.find('\0') != std::string::npos) {
        error = "line " + std::to_string(found.size() + 1) +
                " of the list holds a zero byte (a list of NUL-separated names needs -0)";
        return false;
      }
    }
    if (name.empty()) continue;
    if (name == "-") name = "./-";
    found.push_back(std::move(name));
  }
  names.insert(names.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return true;
}

bool ReadNameList(const std::string& source, bool nul, std::vector<std::string>& names, std::string& error) {
  const bool standardInput = source == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = source + ": " + std::strerror(errno);
    return false;
  }
  std::string list;
  char block[65536];
  int err = 0;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      list.append(block, static_cast<size_t>(n));
      continue;
    }
    // A signal that interrupts the read is no failure; the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    // Saved now because close may overwrite errno before the message is built.
    if (n < 0) err = errno;
    break;
  }
  if (!standardInput) ::close(fd);
  if (err) {
    error = (standardInput ? std::string("standard input") : source) + ": " + std::strerror(err);
    return false;
  }
  return SplitNameList(list, nul, names, error);
}

void AddNameListOptions(CLI::App* cmd, NameListOptions& options) {
  // The parser writes into options by reference, so options must outlive the parse.
  cmd->add_option("--files-from", options.filesFrom,
                  "Also the files and directories named in LIST, one per line ('-': standard input)")
      ->type_name("LIST");
  cmd->add_flag("-0,--null", options.nul, "Names in LIST end at NUL bytes, as find -print0 writes them");
}

int TakeListedNames(const char* command, const NameListOptions& options, std::vector<std::string>& inputs) {
  auto refuse = [command](const std::string& why, int status) {
    std::fprintf(stderr, "tessark %s: %s\n", command, TerminalSafe(why).c_str());
    return status;
  };
  if (options.filesFrom.empty()) {
    if (options.nul) return refuse("-0 says how the names of --files-from LIST end: give a LIST", kExitUsage);
    if (inputs.empty()) return refuse("name the files (FILE ...) or a list of them (--files-from LIST)", kExitUsage);
    return kExitOk;
  }
  // Checked before the list is read, since reading it would use up standard input.
  if (options.filesFrom == "-" && std::find(inputs.begin(), inputs.end(), "-") != inputs.end())
    return refuse("standard input cannot hold both the list (--files-from -) and an image (-)", kExitUsage);
  std::string error;
  if (!ReadNameList(options.filesFrom, options.nul, inputs, error)) return refuse("--files-from " + error, kExitFailed);
  // A list without names is no failure, so inputs can still be empty here.
  return kExitOk;
}

}  // namespace tessark_cli
