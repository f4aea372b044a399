// Google Benchmark of the library's hot paths on one sample file: the
// segment walk, a directory read, tag lookups, display texts, and a whole
// open + load + close.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "builder/sample.h"
#include "exports/handle.h"
#include "tiff/exif_image.h"
#include "tessark/tessark.h"
#include "tiff/tiff_reader.h"

namespace {

// A sample file in a temporary directory, removed at exit.
const std::string& SamplePath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tessark-hot-XXXXXX";
    if (!mkdtemp(dir.data())) std::abort();
    std::string p = dir + "/sample.jpg";
    tsk::build::Bytes b = tsk::build::MakeSampleJpeg();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
    static std::string d = dir, f = p;
    std::atexit([] {
      std::remove(f.c_str());
      rmdir(d.c_str());
    });
    return p;
  }();
  return path;
}

// A loaded handle on the sample, open for the benchmark's life, and the
// image object behind it.
struct Loaded {
  void* h = nullptr;
  CExifImage& file;
  Loaded() : file(Open(&h)) {}
  ~Loaded() { tskExifGetDataEnd(h); }
  static CExifImage& Open(void** h) {
    if (!tskExifGetDataBegin(SamplePath().c_str(), 1, h)) std::abort();
    return *tsk::ImageOf(*h);
  }
};

// The scan an open makes (to the Exif segment and its signature), then the
// same with the walk carried on over every segment.
void BM_SegmentWalk(benchmark::State& state) {
  Loaded l;
  CExifFile& jpeg = l.file.Jpeg();
  const bool whole = state.range(0) != 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(jpeg.Scan());
    const SegmentList* all = nullptr;
    if (whole) benchmark::DoNotOptimize(jpeg.Segments(&all));
  }
  state.SetLabel(whole ? "whole walk" : "scan of an open");
}
BENCHMARK(BM_SegmentWalk)->Arg(0)->Arg(1);

void BM_DirectoryRead(benchmark::State& state) {
  Loaded l;
  CExifReader& r = l.file.Reader();
  CTiffIfd ifd;
  ifd.m_offset = r.m_exif.m_offset;
  ifd.m_bLittleEndian = r.m_exif.m_bLittleEndian;
  for (auto _ : state) {
    r.m_stream.ResetDirectoryBudget();
    benchmark::DoNotOptimize(ifd.Read(r.m_stream));
  }
  state.counters["entries"] = ifd.m_count;
}
BENCHMARK(BM_DirectoryRead);

void BM_Load(benchmark::State& state) {
  Loaded l;
  for (auto _ : state) benchmark::DoNotOptimize(l.file.LoadData());
}
BENCHMARK(BM_Load);

// Arg 0: a tag near the start of the Exif directory; 1: the last one; 2: a
// tag that is not there (a scan of every entry).
void BM_TagLookup(benchmark::State& state) {
  Loaded l;
  CExifReader& r = l.file.Reader();
  const uint16_t tags[] = {r.m_exif.m_entries[0].tag, r.m_exif.m_entries[r.m_exif.m_count - 1].tag, 0xFFFE};
  const uint16_t tag = tags[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(r.FindExif(tag));
}
BENCHMARK(BM_TagLookup)->Arg(0)->Arg(1)->Arg(2);

void BM_TypedRational(benchmark::State& state) {
  Loaded l;
  unsigned n, d;
  for (auto _ : state) benchmark::DoNotOptimize(tskExifGetFNumber(l.h, n, d));
}
BENCHMARK(BM_TypedRational);

void BM_DisplayText(benchmark::State& state) {
  Loaded l;
  const unsigned id = static_cast<unsigned>(state.range(0));
  CString out;
  for (auto _ : state) benchmark::DoNotOptimize(tskExifGetDataString(l.h, id, out));
  state.SetLabel(out.c_str());
}
BENCHMARK(BM_DisplayText)->DenseRange(EXIFSTR_DATE, EXIFSTR_EXPOSURE_BIAS);

void BM_OpenLoadClose(benchmark::State& state) {
  const std::string& p = SamplePath();
  for (auto _ : state) {
    void* h = nullptr;
    if (!tskExifGetDataBegin(p.c_str(), 1, &h)) state.SkipWithError("open failed");
    tskExifGetDataEnd(h);
  }
}
BENCHMARK(BM_OpenLoadClose);

}  // namespace

BENCHMARK_MAIN();
