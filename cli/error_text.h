// Why a file failed, in words: the library's error codes turned into text
// for people (stderr lines) and for JSON readers (error objects).
#ifndef TESSARK_CLI_ERROR_TEXT_H
#define TESSARK_CLI_ERROR_TEXT_H

#include <optional>
#include <string>

namespace tessark_cli {

struct Failure {
  int code = 0;         // a TSK_ERR_ code (the host uses the same codes)
  std::string message;  // the reason in words
};

// What a TSK_ERR_ code means; "unknown error" for any other code.
const char* ErrorWords(int code);

// Forgets the error service's last report, before a library call whose
// failure is to be explained.
void ClearError();

// The failure reported since the last ClearError: the code's words, followed
// by the report's own message when it carries one. Empty when nothing was
// reported (an expected absence).
std::optional<Failure> ReportedFailure();

// Adds what the OS said when the library's open failed, as the error
// service kept it with the report (e.g. "No such file or directory"). A file
// that another open holds (another program reading or changing it) gives
// kBusy in place of the general words. To be called right after the report.
void AddOpenReason(Failure& failure);

// The words for an open refused because another open holds the file.
inline constexpr const char* kBusy = "busy: held by another open";

// Writes "tessark: PATH: error N: MESSAGE" to stderr.
void PrintFailure(const std::string& path, const Failure& failure);

// Writes "tessark: PATH: MESSAGE" to stderr (a failure that has no code).
void PrintProblem(const std::string& path, const std::string& message);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_ERROR_TEXT_H
