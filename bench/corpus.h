// The files a benchmark run reads: the project's sample images in their
// variants, or the files given on the command line, copied until there are
// as many as asked for.
#ifndef TSK_BENCH_CORPUS_H
#define TSK_BENCH_CORPUS_H

#include <cstddef>
#include <string>
#include <vector>

namespace tsk::bench {

struct Corpus {
  std::vector<std::string> files;
  std::string description;
};

// Writes `count` files into dir (created when missing): copies of the
// sample variants in turn (both byte orders, with and without thumbnail,
// clip, GPS directory and JFIF segment, SHORT and LONG dimensions, three
// picture sizes). Throws std::runtime_error when a file cannot be written.
Corpus MakeSampleCorpus(const std::string& dir, size_t count);

// The regular files of inputs (files, or directories searched recursively),
// in name order, the first `count` of them. With fewer, they are copied in
// turn into dir until there are `count` distinct files, as in a collection
// where many photos share a camera.
Corpus CollectCorpus(const std::vector<std::string>& inputs, const std::string& dir, size_t count);

}  // namespace tsk::bench

#endif  // TSK_BENCH_CORPUS_H
