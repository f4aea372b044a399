#include "error_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tessark/neskcomm.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"
#include "utf8.h"

namespace tessark_cli {

const char* ErrorWords(int code) { return tskGetErrorText(code); }

void ClearError() { NeskClearErrInfo(); }

std::optional<Failure> ReportedFailure() {
  NESK_ERR_INFO info;
  if (!NeskGetLastErrInfo(&info)) return std::nullopt;
  Failure f;
  f.code = info.code;
  f.message = ErrorWords(info.code);
  f.osError = NeskGetLastOsError();
  // The record's text is fixed-size; never read past it.
  std::string own(info.message, strnlen(info.message, sizeof info.message));
  // In English: a text of the library's string table (Chinese) is given
  // in its English words, and left out when the code's words say it.
  if (info.hasMessage && !own.empty()) own = tskGetMessageText(own.c_str(), "en");
  if (info.hasMessage && !own.empty() && own != f.message) f.message += " (library message: " + own + ")";
  return f;
}

void ExplainReadFailure(Failure& failure, int container) {
  if (failure.code != TSK_ERR_FILE_IO) return;
  // What the OS said, as the error service kept it with the report. A read
  // that found no more data has no OS error: the file is cut short, where
  // the library's message says when it gave one.
  const int err = NeskGetLastOsError();
  NESK_ERR_INFO info;
  if (err == EWOULDBLOCK) {
    failure.message = kBusy;
  } else if (err != 0) {
    failure.message = std::strerror(err);
  } else if (NeskGetLastErrInfo(&info) && info.hasMessage && info.message[0]) {
    failure.message.assign(info.message, strnlen(info.message, sizeof info.message));
  } else {
    static const char* const kNames[] = {"JPEG", "JPEG", "HEIF", "TIFF", "PNG", "WebP"};
    const bool known = container > 0 && container < static_cast<int>(sizeof kNames / sizeof kNames[0]);
    failure.message = std::string("truncated ") + kNames[known ? container : 0] + " data";
  }
}

// Examines the paths after the failure, so it describes their present state. The checks run from
// the output itself to its folder, and the first that applies wins.
std::string OutputReason(const std::string& output, const std::string& input) {
  struct stat out, in;
  if (::stat(output.c_str(), &out) == 0) {
    if (S_ISDIR(out.st_mode)) return std::strerror(EISDIR);
    // Comparing device and inode also recognises the input under another spelling, through a
    // symbolic link or as a hard link.
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      return "it is the input file itself";
    if (::access(output.c_str(), W_OK) != 0) return std::string("the file is write-protected: ") + std::strerror(errno);
  }
  const size_t slash = output.rfind('/');
  // The folder of "a/b.jpg" is "a", that of "/b.jpg" is "/", and that of "b.jpg" is ".".
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
  struct stat d;
  if (::stat(dir.c_str(), &d) != 0) return "folder " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(d.st_mode)) return "folder " + dir + ": " + std::strerror(ENOTDIR);
  // Creating a file in a folder takes search permission as well as write permission.
  if (::access(dir.c_str(), W_OK | X_OK) != 0) return "folder " + dir + ": " + std::strerror(errno);
  return {};
}

// Why the library could not write output for path: the destination's own
// trouble when the host sees one, else what the OS told the library.
Failure OutputFailure(const std::string& output, const std::string& path, const char* what) {
  // Without a report the failure still gets a code, TSK_ERR_FILE_IO, so the printed line always
  // has a number.
  Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
  std::string reason = OutputReason(output, path);
  // Otherwise the OS's words; without any, the data to copy ran out.
  if (reason.empty() && f.code == TSK_ERR_FILE_IO)
    reason = NeskGetLastOsError() != 0 ? std::strerror(NeskGetLastOsError()) : "truncated JPEG data";
  // Other codes fall back on their own words when the paths show no trouble, for example
  // "thumbnail not written to t.jpg: out of memory".
  f.message = std::string(what) + " not written to " + output + ": " + (reason.empty() ? f.message : reason);
  return f;
}

// Path and message are escaped separately, before the closing newline is added, so that newline
// stays a real line end.
std::string FailureLine(const std::string& path, const Failure& failure) {
  return "tessark: " + TerminalSafe(path) + ": error " + std::to_string(failure.code) + ": " +
         TerminalSafe(failure.message) + "\n";
}

void PrintFailure(const std::string& path, const Failure& failure) {
  const std::string line = FailureLine(path, failure);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string ProblemLine(const std::string& path, const std::string& message) {
  return "tessark: " + TerminalSafe(path) + ": " + TerminalSafe(message) + "\n";
}

void PrintProblem(const std::string& path, const std::string& message) {
  const std::string line = ProblemLine(path, message);
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tessark_cli
