// Why a file failed, in words: the library's error codes turned into text
// for people (stderr lines) and for JSON readers (error objects).
#ifndef TESSARK_CLI_ERROR_TEXT_H
#define TESSARK_CLI_ERROR_TEXT_H

#include <optional>
#include <string>

#include "tessark/extra.h"

namespace tessark_cli {

struct Failure {
  int code = 0;         // a TSK_ERR_ code (the host uses the same codes)
  std::string message;  // the reason in words
  int osError = 0;      // the errno that went with the report, 0 when none
};

// What a TSK_ERR_ code means, in the library's English words
// (tskGetErrorText); "unknown error" for any other code.
const char* ErrorWords(int code);

// Forgets the error service's last report, before a library call whose
// failure is to be explained.
void ClearError();

// The failure reported since the last ClearError: the code's words, followed
// by the report's own message when it carries one. Empty when nothing was
// reported (an expected absence).
std::optional<Failure> ReportedFailure();

// The words for an open refused because another open holds the file.
inline constexpr const char* kBusy = "busy: held by another open";

// Replaces the words of a TSK_ERR_FILE_IO failure of reading a file by the
// reason the error service kept with the report: the OS's words ("No such
// file or directory", "Permission denied", "Is a directory"), kBusy for a
// file another open holds; when the data ran out, the library's message
// when it gave one ("TIFF data cut short at directory 1"), else "truncated
// JPEG data" ("truncated TIFF data", ... for an image of another container,
// TSK_CONTAINER_). Other codes stay as they are. To be called right after
// the report.
void ExplainReadFailure(Failure& failure, int container = TSK_CONTAINER_JPEG);

// Why output (a file to be written for the input file) could not be
// written: a missing or unwritable folder, a directory in its place, a
// write-protected file, the input itself. Empty when none of these holds.
std::string OutputReason(const std::string& output, const std::string& input);

// The failure the library reported for not writing output (the `what`
// of input path): "WHAT not written to OUTPUT: REASON", the reason being
// OutputReason, else the OS's words kept with the report, else "truncated
// JPEG data" (the data to copy ran out). To be called right after the report.
Failure OutputFailure(const std::string& output, const std::string& path, const char* what);

// "tessark: PATH: error N: MESSAGE\n", made terminal-safe.
std::string FailureLine(const std::string& path, const Failure& failure);

// Writes FailureLine to stderr.
void PrintFailure(const std::string& path, const Failure& failure);

// "tessark: PATH: MESSAGE\n", made terminal-safe (a failure that has no code).
std::string ProblemLine(const std::string& path, const std::string& message);

// Writes ProblemLine to stderr.
void PrintProblem(const std::string& path, const std::string& message);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_ERROR_TEXT_H
