// The real camera files beside the project (../shared/corpus), for checks
// against outside tools. Tests that use them skip when they are not there.
#ifndef TSK_TESTS_SUPPORT_CORPUS_H
#define TSK_TESTS_SUPPORT_CORPUS_H

#include <string>
#include <vector>

namespace tsk::test {

// The corpus directory, "" when there is none.
std::string CorpusDir();
// Its JPEG files, sorted, as copies private to this test process: the
// library holds every file it opens locked, so tests running in parallel
// must not open the same files.
std::vector<std::string> CorpusFiles();
// Whether a program is on PATH.
bool HaveProgram(const std::string& name);
// Runs a shell command; returns its standard output. *status gets the exit
// status when given.
std::string RunCommand(const std::string& command, int* status = nullptr);
// Single-quotes s for the shell.
std::string ShellQuote(const std::string& s);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_CORPUS_H
