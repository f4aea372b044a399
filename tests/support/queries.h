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

// 64-bit FNV-1a: enough to tell two extracted files apart.
uint64_t Digest(const std::vector<uint8_t>& bytes);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_QUERIES_H
