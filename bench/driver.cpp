// tessark_bench: the cost of reading the Exif fields of one file, tessark
// beside the I/O floor and the peers, measured in one run on one corpus.
//
//   tessark_bench [options] [file or directory ...]
//     --files N    files to read (default 2000); fewer inputs are copied,
//                  of more the first N are read
//     --rounds N   timed passes per reader; the median is shown (default 11)
//     --work DIR   where the corpus is written (default $TMPDIR/tessark-bench)
//     --only NAME  one reader, no warm-up and no check: for strace/callgrind
//     --profile-factor F  give the run a profile file of its own holding the
//                  35 mm factor F (else the user's profile file is used)
//     --prepare    write the corpus, print its directory and stop
//     --list       the readers built in
//
// Without inputs the corpus is made from the project's sample images.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "bench/readers.h"
#include "tessark/tessark.h"

namespace tsk::bench {

const std::vector<Reader>& Readers() {
  static const std::vector<Reader> readers = {
      {"floor-lock", "floor: tessark's reads + fstat + flock", ReadFloorSameLocked, false},
      {"floor-same", "floor: tessark's reads only", ReadFloorSame, false},
      {"floor-64k", "floor: open, one read of <= 64 KiB, close", ReadFloor, false},
      {"tessark", "tessark: open+load, typed queries, close", ReadTessarkTyped, false},
      {"tessark-line", "tessark: typed queries + one output line", ReadTessarkLine, false},
      {"tessark-texts", "tessark: typed queries + 11 display texts", ReadTessarkTexts, false},
#ifdef TSK_BENCH_HAVE_LIBEXIF
      {"libexif", "libexif " TSK_BENCH_LIBEXIF_VERSION ": same fields", ReadLibexif, true},
#endif
#ifdef TSK_BENCH_HAVE_EXIV2
      {"exiv2", "exiv2 " TSK_BENCH_EXIV2_VERSION ": same fields", ReadExiv2, true},
#endif
  };
  return readers;
}

volatile uint64_t g_sink;

// One pass of reader over every file; the seconds it took. Not inlined, so
// that callgrind can count exactly this function (--toggle-collect).
__attribute__((noinline)) double TimedPass(ReadFn read, const std::vector<std::string>& files) {
  auto start = std::chrono::steady_clock::now();
  uint64_t sum = 0;
  for (const std::string& f : files) sum += read(f.c_str(), nullptr);
  auto stop = std::chrono::steady_clock::now();
  g_sink = g_sink + sum;
  return std::chrono::duration<double>(stop - start).count();
}

namespace {

struct Options {
  std::vector<std::string> inputs;
  size_t files = 2000;
  int rounds = 11;
  std::string work;
  std::string only;
  bool list = false;
  bool prepare = false;
  std::string profileFactor;
};

constexpr const char* kHelp =
    "usage: tessark_bench [options] [file or directory ...]\n"
    "  --files N           files to read (default 2000); fewer inputs are copied,\n"
    "                      of more the first N are read\n"
    "  --rounds N          timed passes per reader; the median is shown (default 11)\n"
    "  --work DIR          where the corpus is written (default $TMPDIR/tessark-bench)\n"
    "  --only NAME         one reader, no warm-up and no check: for strace/callgrind\n"
    "  --profile-factor F  a profile file of the run's own with the 35 mm factor F\n"
    "  --prepare           write the corpus, print its directory and stop\n"
    "  --list              the readers built in\n"
    "Without inputs the corpus is made from the project's sample images.\n";

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "tessark_bench: %s\nusage: tessark_bench [--files N] [--rounds N] [--work DIR] "
               "[--only NAME] [--profile-factor F] [--prepare] [--list] [file or directory ...]\n", why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  const char* tmp = std::getenv("TMPDIR");
  o.work = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tessark-bench";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(("missing value for " + a).c_str());
      return argv[++i];
    };
    if (a == "--files") o.files = std::stoul(value());
    else if (a == "--rounds") o.rounds = std::stoi(value());
    else if (a == "--work") o.work = value();
    else if (a == "--only") o.only = value();
    else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      std::exit(0);
    }
    else if (a == "--list") o.list = true;
    else if (a == "--prepare") o.prepare = true;
    else if (a == "--profile-factor") o.profileFactor = value();
    else if (a.rfind("--", 0) == 0) Usage(("unknown option " + a).c_str());
    else o.inputs.push_back(a);
  }
  if (o.files == 0 || o.rounds <= 0) Usage("--files and --rounds must be positive");
  return o;
}

// Reads every file whole once, so that every reader finds them in the page
// cache.
void WarmPageCache(const std::vector<std::string>& files) {
  static unsigned char buf[1 << 16];
  for (const std::string& f : files) {
    int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long PeakRssKib() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

std::string Rational(const Fields& f, int i) {
  if (!f.hasRational[i]) return "-";
  return std::to_string(f.num[i]) + "/" + std::to_string(f.den[i]);
}

// The fields a peer and tessark both read, as texts ("-" when absent).
std::map<std::string, std::string> Shared(const Fields& f) {
  static const char* const kRationalNames[] = {"aperture", "shutter speed", "focal length", "exposure time",
                                               "f-number"};
  std::map<std::string, std::string> m;
  m["make"] = f.hasMake ? "\"" + f.make + "\"" : "-";
  m["model"] = f.hasModel ? "\"" + f.model + "\"" : "-";
  m["date"] = f.hasDate ? f.date : "-";
  m["flash"] = f.hasFlash ? std::to_string(f.flash) : "-";
  for (int i = 0; i < Fields::kRationals; ++i) m[kRationalNames[i]] = Rational(f, i);
  m["dimensions"] = f.hasDimensions ? std::to_string(f.width) + "x" + std::to_string(f.height) : "-";
  return m;
}

std::string Base(const std::string& path) {
  size_t s = path.find_last_of('/');
  return s == std::string::npos ? path : path.substr(s + 1);
}

// Reads every file with tessark and with each peer and prints where they
// differ, field by field, with a few examples each.
void CheckAgreement(const std::vector<std::string>& files) {
  const auto& readers = Readers();
  std::vector<Fields> ours(files.size());
  for (size_t i = 0; i < files.size(); ++i) ReadTessarkTyped(files[i].c_str(), &ours[i]);
  // The texts variant must not change what the typed queries give.
  size_t textsDiffer = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    Fields t;
    ReadTessarkTexts(files[i].c_str(), &t);
    if (Shared(t) != Shared(ours[i])) ++textsDiffer;
  }
  if (textsDiffer) std::printf("  tessark with texts differs from the typed run on %zu files\n", textsDiffer);

  std::printf("agreement with tessark on make, model, date, flash, the five rationals, dimensions:\n");
  bool anyPeer = false;
  for (const Reader& r : readers) {
    if (!r.peer) continue;
    anyPeer = true;
    std::map<std::string, std::vector<std::string>> differences;  // field -> examples
    std::map<std::string, size_t> counts;
    size_t agree = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      Fields theirs;
      r.read(files[i].c_str(), &theirs);
      auto a = Shared(ours[i]), b = Shared(theirs);
      bool same = true;
      for (const auto& [field, value] : a) {
        if (b[field] == value) continue;
        same = false;
        ++counts[field];
        auto& ex = differences[field];
        if (ex.size() < 3) ex.push_back(Base(files[i]) + ": tessark " + value + ", " + r.name + " " + b[field]);
      }
      agree += same;
    }
    std::printf("  %-8s %zu of %zu files agree on every field\n", r.name, agree, files.size());
    for (const auto& [field, examples] : differences) {
      std::printf("    %s differs in %zu files, e.g.\n", field.c_str(), counts[field]);
      for (const std::string& e : examples) std::printf("      %s\n", e.c_str());
    }
  }
  if (!anyPeer) std::printf("  no peer built in (install libexif-dev and libexiv2-dev and reconfigure)\n");
}

// A profile file with the given factor in a configuration directory of the
// run's own, so that the 35 mm text reads it as a user's would.
void UseOwnProfile(const Options& o) {
  const std::string dir = o.work + "/config";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/varneo32.ini") << "[Tessark]\nE35mmConvertFactor=" << o.profileFactor << "\n";
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

// What else the texts and dates depend on: the profile file the 35 mm text
// reads, and TZ (unset, the C library checks /etc/localtime on every
// conversion of a local time).
std::string Setting() {
  CString profile;
  tskGetTessarkProfileName(profile);
  std::string s = "profile file " + std::string(profile.c_str()) +
                  (std::filesystem::exists(profile.c_str()) ? " (present)" : " (absent)");
  const char* tz = std::getenv("TZ");
  s += tz ? std::string(", TZ=") + tz : std::string(", TZ unset");
  return s;
}

// The file that keeps the reads tessark makes of the corpus's files.
std::string PlansPath(const Corpus& corpus) {
  const std::string& first = corpus.files.empty() ? std::string() : corpus.files[0];
  return first.substr(0, first.rfind('/')) + ".plans";
}

int RunOnly(const Options& o, const Corpus& corpus) {
  for (const Reader& r : Readers()) {
    if (o.only != r.name) continue;
    // The floors replay tessark's reads, recorded by --prepare, or here
    // when it did not (and then counted with them).
    if (!LoadReadPlans(corpus.files, PlansPath(corpus))) RecordReadPlans(corpus.files);
    std::vector<double> t;
    for (int i = 0; i < o.rounds; ++i) t.push_back(TimedPass(r.read, corpus.files));
    std::printf("reader=%s files=%zu us_per_file=%.2f peak_rss_kib=%ld\n", r.name, corpus.files.size(),
                Median(t) * 1e6 / static_cast<double>(corpus.files.size()), PeakRssKib());
    return 0;
  }
  Usage(("no reader named " + o.only).c_str());
}

// A program run once over many files, timed as a whole process: start-up
// and loading are spread over its files, as for a user who runs it on a
// folder. subset: how many of the corpus's files it gets (0: all).
struct Program {
  const char* name;
  const char* title;
  std::vector<std::string> argv;  // the files follow
  size_t subset;
  int rounds;  // at most this many timed runs (the slow ones run fewer)
};

// Runs argv + files with the output thrown away; the seconds it took, or a
// negative number when it could not run or failed.
double RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& files) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& f : files) args.push_back(const_cast<char*>(f.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  const auto stop = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;  // jhead and exiftool give 1 for a file without Exif
  return std::chrono::duration<double>(stop - start).count();
}

bool OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t colon = dirs.find(':', at);
    if (colon == std::string::npos) colon = dirs.size();
    if (::access((dirs.substr(at, colon - at) + "/" + name).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

std::vector<Program> Programs(const std::string& cli) {
  std::vector<Program> all = {
      {"tessark-cli", "tessark info (whole process)", {cli, "info"}, 0, 1000},
      {"jhead", "jhead (whole process)", {"jhead"}, 0, 1000},
      {"exiftool", "exiftool -fast2 (whole process, 200 files)",
       {"exiftool", "-fast2", "-n", "-Make", "-Model", "-DateTimeOriginal", "-Flash", "-ApertureValue",
        "-ShutterSpeedValue", "-FocalLength", "-ExposureTime", "-FNumber", "-ExifImageWidth", "-ExifImageHeight"},
       200, 3},
  };
  std::vector<Program> found;
  for (Program& p : all)
    if (OnPath(p.argv[0])) found.push_back(std::move(p));
  return found;
}

// The host program next to this one in the build tree.
std::string CliPath(const char* argv0) {
  std::string self = argv0;
  const size_t slash = self.rfind('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/tessark";
}

int RunTable(const Options& o, const Corpus& corpus, const std::string& cli) {
  const auto& readers = Readers();
  const size_t n = corpus.files.size();
  WarmPageCache(corpus.files);
  RecordReadPlans(corpus.files);
  for (const Reader& r : readers) TimedPass(r.read, corpus.files);  // first calls, caches, lazy binding

  std::vector<Program> programs = Programs(cli);
  std::vector<std::vector<std::string>> programFiles;
  for (const Program& p : programs)
    programFiles.emplace_back(corpus.files.begin(),
                              corpus.files.begin() + static_cast<long>(p.subset && p.subset < n ? p.subset : n));
  for (size_t i = 0; i < programs.size(); ++i) RunProgram(programs[i].argv, programFiles[i]);  // warm caches

  // times[reader][round]; every round runs every reader once, so the ratio
  // of two readers is taken within a round (paired), then its median.
  std::vector<std::vector<double>> times(readers.size());
  std::vector<std::vector<double>> programTimes(programs.size());
  for (int round = 0; round < o.rounds; ++round) {
    // A different reader goes first each round, so none always runs right
    // after the same neighbour.
    for (size_t k = 0; k < readers.size(); ++k) {
      size_t i = (k + static_cast<size_t>(round)) % readers.size();
      times[i].push_back(TimedPass(readers[i].read, corpus.files) / static_cast<double>(n));
    }
    for (size_t i = 0; i < programs.size(); ++i) {
      if (round >= programs[i].rounds) continue;
      const double t = RunProgram(programs[i].argv, programFiles[i]);
      if (t >= 0) programTimes[i].push_back(t / static_cast<double>(programFiles[i].size()));
    }
  }
  auto pairedRatio = [&](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    return r.empty() ? 0.0 : Median(r);
  };
  auto index = [&](const char* name) -> int {
    for (size_t i = 0; i < readers.size(); ++i)
      if (std::strcmp(readers[i].name, name) == 0) return static_cast<int>(i);
    return -1;
  };
  const int lock = index("floor-lock"), same = index("floor-same"), typed = index("tessark"),
            texts = index("tessark-texts"), libexif = index("libexif");

  std::printf("tessark_bench: %zu files (%s), warm page cache, median of %d paired rounds\n%s\n", n,
              corpus.description.c_str(), o.rounds, Setting().c_str());
  std::printf("tessark reads %.0f bytes per file (the floors read the same)\n\n", MeanReadBytes());
  std::printf("%-46s %9s %11s %11s %10s\n", "reader", "us/file", "x floor+lk", "x floor", "x libexif");
  for (size_t i = 0; i < readers.size(); ++i) {
    std::printf("%-46s %9.2f %11.2f %11.2f", readers[i].title, Median(times[i]) * 1e6, pairedRatio(times[i], times[lock]),
                pairedRatio(times[i], times[same]));
    if (libexif >= 0)
      std::printf(" %10.2f\n", pairedRatio(times[i], times[libexif]));
    else
      std::printf(" %10s\n", "-");
  }
  // The texts on top of the typed queries, paired round by round.
  std::vector<double> textsOnly;
  for (int r = 0; r < o.rounds; ++r) textsOnly.push_back(times[texts][r] - times[typed][r]);
  std::vector<double> textsRatio;
  for (int r = 0; r < o.rounds; ++r) textsRatio.push_back(textsOnly[r] / times[lock][r]);
  std::printf("%-46s %9.2f %11.2f\n", "  the 11 texts alone (texts - typed)", Median(textsOnly) * 1e6, Median(textsRatio));
  for (size_t i = 0; i < programs.size(); ++i) {
    if (programTimes[i].empty()) {
      std::printf("%-46s %9s\n", programs[i].title, "failed");
      continue;
    }
    const double t = Median(programTimes[i]);
    std::printf("%-46s %9.2f %11.2f %11s %10s   (%zu runs)\n", programs[i].title, t * 1e6, t / Median(times[lock]), "",
                libexif >= 0 ? std::to_string(t / Median(times[libexif])).substr(0, 5).c_str() : "-",
                programTimes[i].size());
  }
  std::printf("\n");
  CheckAgreement(corpus.files);
  return 0;
}

}  // namespace
}  // namespace tsk::bench

int main(int argc, char** argv) {
  using namespace tsk::bench;
  Options o = Parse(argc, argv);
  if (o.list) {
    for (const Reader& r : Readers()) std::printf("%-14s %s\n", r.name, r.title);
    return 0;
  }
#ifdef TSK_BENCH_HAVE_EXIV2
  QuietExiv2();
#endif
  try {
    if (!o.profileFactor.empty()) UseOwnProfile(o);
    Corpus corpus = o.inputs.empty() ? MakeSampleCorpus(o.work + "/samples", o.files)
                                     : CollectCorpus(o.inputs, o.work + "/copies", o.files);
    if (o.prepare) {
      RecordReadPlans(corpus.files);
      SaveReadPlans(corpus.files, PlansPath(corpus));
      std::printf("%s\n", corpus.files.empty() ? "" : corpus.files[0].substr(0, corpus.files[0].rfind('/')).c_str());
      return 0;
    }
    return o.only.empty() ? RunTable(o, corpus, CliPath(argv[0])) : RunOnly(o, corpus);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessark_bench: %s\n", e.what());
    return 1;
  }
}
