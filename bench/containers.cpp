// tessark_bench_containers: the in-process cost of reading the Exif fields
// of files of any container, tessark beside exiv2.
//
//   tessark_bench_containers [--rounds N] FILE...
// Every FILE is read once untimed (warm page cache, first-call set-up), then
// N rounds (default 11) read each file once per reader, a different reader
// first each round; the table shows the median microseconds per file and
// the median of the per-round ratios, and whether each reader found the
// camera's make. tessark opens by content (tskExifOpenImage) and runs the
// same typed queries as the JPEG benchmark; exiv2 opens with
// ImageFactory::open and reads the same keys, with its BMFF (HEIF) reader
// switched on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/readers.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::bench {
namespace {

uint64_t ReadTessarkImage(const char* path, Fields* out) {
  void* h = nullptr;
  if (!tskExifOpenImage(path, 1, &h)) return 1;
  if (out) out->opened = true;
  uint64_t sum = TypedQueries(h, out);
  tskExifGetDataEnd(h);
  return sum;
}

struct Peer {
  const char* title;
  ReadFn read;
};

const std::vector<Peer>& Peers() {
  static const std::vector<Peer> peers = {
      {"tessark: open by content, typed queries, close", ReadTessarkImage},
#ifdef TSK_BENCH_HAVE_EXIV2
      {"exiv2 " TSK_BENCH_EXIV2_VERSION ": same fields", ReadExiv2},
#endif
  };
  return peers;
}

volatile uint64_t g_sink;

double Seconds(ReadFn read, const std::vector<std::string>& files) {
  auto start = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (const std::string& f : files) sum += read(f.c_str(), nullptr);
  g_sink = g_sink + sum;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

int Run(int argc, char** argv) {
  int rounds = 11;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: tessark_bench_containers [--rounds N] FILE...\n");
    return 2;
  }
#ifdef TSK_BENCH_HAVE_EXIV2
  QuietExiv2();
  EnableExiv2Bmff();
#endif
  const std::vector<Peer>& peers = Peers();
  std::vector<Fields> found(peers.size());
  for (size_t p = 0; p < peers.size(); ++p) peers[p].read(files[0].c_str(), &found[p]);
  for (size_t p = 0; p < peers.size(); ++p) Seconds(peers[p].read, files);
  std::vector<std::vector<double>> times(peers.size()), ratios(peers.size());
  for (int r = 0; r < rounds; ++r) {
    std::vector<double> t(peers.size());
    for (size_t k = 0; k < peers.size(); ++k) {
      size_t p = (k + static_cast<size_t>(r)) % peers.size();
      t[p] = Seconds(peers[p].read, files);
    }
    for (size_t p = 0; p < peers.size(); ++p) {
      times[p].push_back(t[p]);
      ratios[p].push_back(t[p] / t[0]);
    }
  }
  for (size_t p = 0; p < peers.size(); ++p) {
    std::printf("%-50s %9.2f us %7.2f x tessark   make: %s\n", peers[p].title,
                Median(times[p]) * 1e6 / static_cast<double>(files.size()), Median(ratios[p]),
                found[p].hasMake && !found[p].make.empty() ? found[p].make.c_str() : "(none found)");
  }
  return 0;
}

}  // namespace
}  // namespace tsk::bench

int main(int argc, char** argv) { return tsk::bench::Run(argc, argv); }
