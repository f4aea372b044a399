// Every question a host can ask an open handle, as one table for the tests
// and fuzz targets that ask them all.
#ifndef TSK_TESTS_SUPPORT_QUERIES_H
#define TSK_TESTS_SUPPORT_QUERIES_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tsk::test {

// One export called once on a handle. run gives the export's result and,
// when answer is not null, what it answered as text (values, texts, the
// size and digest of an extracted file), so that runs can be compared.
// Extractions write to output + ".thumb" or ".clip" and remove the file.
struct Query {
  std::string name;
  std::function<int(void* handle, const std::string& output, std::string* answer)> run;
};

// The typed queries, the 35 mm equivalent, every display text id from 1000
// to 1011 (one past the last), thumbnail and clip detection and extraction,
// and a reload, in that order.
const std::vector<Query>& EveryQuery();

// The same table without the rows that write files or reload (thumbnail
// and clip extraction, reload): the questions that only read the handle.
const std::vector<Query>& ReadingQueries();

// The row of EveryQuery() of that name; std::out_of_range when there is none.
const Query& QueryNamed(const std::string& name);

// Every query of EveryQuery() on handle, one line each: its name, its
// result, the code of the report it left in the calling thread's error
// record (0 for none; the record is cleared before each; left out without
// reports) and its answer. Extractions write to output as the table says.
std::vector<std::string> Answers(void* handle, const std::string& output, bool reports = true);

// Every tag of the five directories that has a value, one line each with
// the value's digest.
std::vector<std::string> EveryTag(void* handle);

// What one open gives, to compare two opens of the same image: a line with
// opened and the code of the report the open left (call it right after the
// open, on the same thread), then, when it opened, Answers(), EveryTag()
// when everyTag, and a line with the result and report of
// tskExifGetDataEnd, which ends the handle.
std::vector<std::string> OpenAnswers(int opened, void* handle, const std::string& output, bool everyTag);

// 64-bit FNV-1a: enough to tell two extracted files apart.
uint64_t Digest(const std::vector<uint8_t>& bytes);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_QUERIES_H
