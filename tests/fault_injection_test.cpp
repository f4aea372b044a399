// Every failure site of every export, in turn.
//
// Each case runs one export once without faults, with every file operation
// and allocation recorded. Then, for every operation of that run, it runs
// the export again with that one operation failing in each way it can (a
// short, empty or failing read; a failing or partial write; a failing seek,
// length, flush, close, open, rename or remove; a refused allocation) and
// checks what the caller is promised:
//   - the result: the export's failure value, or its normal result where a
//     failure is documented to be absorbed (a fallback, a default, a
//     failure that only ends the walk);
//   - the report: exactly one, with ERR_MEMORY for memory and ERR_FILE_IO
//     for file failures, where one is made; none where the failure is
//     documented to be silent;
//   - what is left behind: no output that is not whole, an image file that
//     holds its old or its new bytes, a profile that is the old or the new
//     file, no temporary file, no handle or lock held, a handle that still
//     answers afterwards;
//   - no leak (the sanitizer build checks that).
// As a by-product each case prints its table of failure sites and results.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "builder/sample.h"
#include "focal/camera_table.h"
#include "base/errors.h"
#include "platform/env.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

const char* OpName(Op op) {
  switch (op) {
    case Op::kOpen: return "open";
    case Op::kRead: return "read";
    case Op::kWrite: return "write";
    case Op::kSeek: return "seek";
    case Op::kLength: return "length";
    case Op::kSync: return "flush";
    case Op::kClose: return "close";
    case Op::kAlloc: return "allocation";
    case Op::kRename: return "rename";
    case Op::kRemove: return "remove";
    case Op::kLink: return "link";
    case Op::kSetMode: return "set mode";
    case Op::kSyncDir: return "dir flush";
    case Op::kStat: return "stat";
    case Op::kMkdir: return "mkdir";
    case Op::kVariable: return "variable";
    case Op::kClock: return "clock";
    case Op::kMap: return "mapping";
  }
  return "?";
}

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kShort: return "short";
    case Fault::kEmpty: return "empty";
    case Fault::kFileError: return "error";
    case Fault::kMemoryError: return "no memory";
  }
  return "?";
}

// The ways each kind of operation fails.
std::vector<Fault> FaultsFor(Op op) {
  switch (op) {
    case Op::kRead: return {Fault::kShort, Fault::kEmpty, Fault::kFileError};
    case Op::kWrite: return {Fault::kFileError, Fault::kShort};
    case Op::kAlloc: return {Fault::kMemoryError};
    default: return {Fault::kFileError};
  }
}

// The files of the sweep: an image as a camera writes it (big-endian TIFF
// block, thumbnail, GPS directory, a sound clip of two copy blocks), the
// user's profile and a camera data file that knows the image's camera, all
// in a private directory that is this process's configuration and
// temporary directory while the world exists.
class World {
 public:
  World()
      : config_(root_.File("config")),
        xdg_("XDG_CONFIG_HOME", config_),
        tmp_("TMPDIR", root_.File("tmp")) {
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(root_.File("tmp"));
    build::SampleOptions o;
    o.order = build::Order::kBig;
    o.width = 64;
    o.height = 48;
    o.wave.frames = 65000;  // a RIFF file of 65044 bytes: one full block and the rest
    sample_ = build::BuildSample(o);
    char dir[NESK_MAX_PATH];
    if (!NeskGetVarneoTempDir(dir)) throw std::runtime_error("no private temporary directory");
    cameras_ = std::string(dir) + "Camera.dat";
  }

  // Puts every file back as it was before any run and forgets the
  // process-wide camera table.
  void Reset() {
    WriteFile(image(), sample_.jpeg);
    WriteFile(profile(), Text(kProfile));
    WriteFile(cameras_, Text(kCameras));
    for (const std::string& p : {output(), destination()}) std::remove(p.c_str());
    g_cameraTable.ResetForTesting();
    tskEnableAutoDetectConversionFactor(1);
  }

  std::string image() const { return root_.File("image.jpg"); }
  std::string output() const { return root_.File("output.bin"); }
  std::string destination() const { return root_.File("turned.jpg"); }
  std::string profile() const { return config_ + "/varneo32.ini"; }
  const std::string& cameras() const { return cameras_; }
  const std::string& config() const { return config_; }
  const build::Sample& sample() const { return sample_; }
  // Where the image's Exif APP1 segment starts: its marker, 4 bytes before
  // the signature.
  uint64_t ExifSegment() const {
    static const uint8_t kSignature[] = {'E', 'x', 'i', 'f', 0, 0};
    auto it = std::search(sample_.jpeg.begin(), sample_.jpeg.end(), std::begin(kSignature), std::end(kSignature));
    return static_cast<uint64_t>(it - sample_.jpeg.begin()) - 4;
  }

  static constexpr const char* kProfile = "; user settings\n[Tessark]\nE35mmConvertFactor=1.60\n[Other]\nKeep=me\n";
  static constexpr const char* kCameras =
      "[FactorFor35mm]\nVersion=1\nTotalItemNo=2\n"
      "[Camera0]\nManufacturer=acme\nMake=x100\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n"
      "[Camera1]\nManufacturer=zed\nMake=z1\nConversionFactor=153\nMinFocalLength=5\nMaxFocalLength=50\n";
  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

  // The name of a file as the table shows it.
  std::string Role(const std::string& path) const {
    if (path.empty()) return "memory";
    const std::string name = std::filesystem::path(path).filename().string();
    if (!name.empty() && name[0] == '.') return "temporary file";
    return name;
  }

 private:
  TempDir root_;
  std::string config_;
  ScopedEnvVar xdg_, tmp_;
  std::string cameras_;
  build::Sample sample_;
};

// A handle that a run owns: released with the run, or taken over from a
// call that made it.
class OwnedHandle {
 public:
  OwnedHandle() = default;
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() { tskExifGetDataEnd(h_); }
  int Open(const std::string& path, int load) { return tskExifGetDataBegin(path.c_str(), load, &h_); }
  void Adopt(void* h) {
    tskExifGetDataEnd(h_);
    h_ = h;
  }
  // Gives the handle up without releasing it.
  void* Take() {
    void* h = h_;
    h_ = nullptr;
    return h;
  }
  void* get() const { return h_; }

 private:
  void* h_ = nullptr;
};

// One run of a case: the Env and whatever the case opened before the
// window in which faults are injected.
struct Run {
  explicit Run(World& w) : world(w) {}
  World& world;
  FaultEnv env;
  OwnedHandle handle;  // released before env goes (members end in reverse)
  CString text;   // an output parameter that must stay as it was on some failures
};

// Operation counts at the end of each step of a case, as the clean run's
// trace shows the steps (see Step).
struct Phases {
  std::vector<std::pair<std::string, std::map<Op, int>>> marks;
  // The step in which operation n of kind op falls.
  std::string Of(Op op, int n) const {
    for (const auto& [name, counts] : marks) {
      auto it = counts.find(op);
      if (it != counts.end() && n < it->second) return name;
    }
    return "after";
  }
  // Operations of kind op before step `name` begins.
  int Begin(const std::string& name, Op op) const {
    int before = 0;
    for (const auto& [n, counts] : marks) {
      if (n == name) return before;
      auto it = counts.find(op);
      before = it == counts.end() ? 0 : it->second;
    }
    return before;
  }
  int End(const std::string& name, Op op) const {
    for (const auto& [n, counts] : marks)
      if (n == name) {
        auto it = counts.find(op);
        return it == counts.end() ? 0 : it->second;
      }
    return 0;
  }
};

struct Site {
  Op op;
  int n;  // among the operations of that kind in the window
  Fault fault;
  std::string file;
  uint64_t bytes;
  std::string phase;
};

// Sites in writing an output after which the output is in place whatever
// they give: the flush of its directory, and the close of a file that has
// its name already.
bool AfterOutputPlaced(const Site& s) {
  return s.op == Op::kSyncDir || (s.op == Op::kClose && s.file != "image.jpg" && s.file != "varneo32.ini");
}

// What a failure at a site must give.
struct Want {
  enum Result { kFails, kSucceeds, kEither } result;
  bool report;
  std::optional<int> value;  // a result other than the case's failure value
  std::optional<int> code;   // a code other than ERR_MEMORY or ERR_FILE_IO
};
const Want kFailsReported{Want::kFails, true, {}, {}};
const Want kFailsSilently{Want::kFails, false, {}, {}};
const Want kSucceedsReported{Want::kSucceeds, true, {}, {}};
const Want kSucceedsSilently{Want::kSucceeds, false, {}, {}};
const Want kEitherSilently{Want::kEither, false, {}, {}};
Want Gives(int value, bool report) { return Want{Want::kFails, report, value, {}}; }

// A step of an export as the seam shows it: the step begins at the first
// operation of the clean run after the one that began the previous step for
// which `starts` holds. A case's first step begins with the run.
using Trace = std::vector<FaultEnv::TraceEntry>;
using Starts = std::function<bool(const World&, const Trace&, size_t)>;
struct Step {
  std::string name;
  Starts starts;
};

// Operation op on the file that the table names `file`.
Starts OpOn(Op op, const std::string& file) {
  return [op, file](const World& w, const Trace& t, size_t i) { return t[i].op == op && w.Role(t[i].path) == file; };
}
// The operation after one for which s holds.
Starts Following(Starts s) {
  return [s](const World& w, const Trace& t, size_t i) { return i > 0 && s(w, t, i - 1); };
}
// The read of an image's Exif signature, the last read of its segment
// walk: the segment's marker, length and signature, 8 bytes.
Starts SignatureRead(const std::string& file) {
  return [file](const World& w, const Trace& t, size_t i) {
    return t[i].op == Op::kRead && t[i].bytes == 8 && t[i].at == w.ExifSegment() && w.Role(t[i].path) == file;
  };
}

struct Case {
  std::string name;
  std::function<void(Run&)> prepare = [](Run&) {};  // before the window
  std::function<int(Run&)> act;                     // the window
  int failValue = 0;
  unsigned cleanReports = 0;  // reports the run without faults makes
  // The export's steps, for cases whose sites behave differently by step.
  std::vector<Step> steps;
  std::function<Want(const Site&, const Phases&)> expect;
  // Checks what is left behind after a run; site is null for the clean run.
  std::function<void(Run&, int result, const Site* site)> check = [](Run&, int, const Site*) {};
};

int Code(Fault f) { return f == Fault::kMemoryError ? ERR_MEMORY : ERR_FILE_IO; }

std::string Describe(const Site& s) {
  std::ostringstream o;
  o << OpName(s.op) << " " << s.n << " (" << s.file;
  if (s.bytes) o << ", " << s.bytes << " B";
  o << ", " << s.phase << ") " << FaultName(s.fault);
  return o.str();
}

// One line of the printed table: a run of consecutive sites of one kind on
// one file, in one step, with one fault, that all gave the same.
struct Row {
  Op op;
  int first, last;
  std::string file, phase;
  Fault fault;
  int result;
  unsigned reports;
  int code;
};

void PrintTable(const std::string& name, const std::vector<Row>& rows, int sites) {
  std::printf("\n%s: %d failure sites\n", name.c_str(), sites);
  if (rows.empty()) std::printf("  (no file operation or allocation)\n");
  for (const Row& r : rows) {
    std::string range = r.first == r.last ? std::to_string(r.first)
                                          : std::to_string(r.first) + "-" + std::to_string(r.last);
    std::string reported = r.reports ? std::to_string(r.reports) + " x " + std::to_string(r.code) : "none";
    std::printf("  %-10s %-7s %-14s %-12s %-9s -> %3d, report %s\n", OpName(r.op), range.c_str(), r.file.c_str(),
                r.phase.c_str(), FaultName(r.fault), r.result, reported.c_str());
  }
  std::fflush(stdout);
}

void Sweep(World& world, const Case& c) {
  SCOPED_TRACE(c.name);
  // The clean run, recorded.
  std::vector<FaultEnv::TraceEntry> trace;
  std::map<Op, int> offset;  // operations made before the window
  int clean;
  {
    world.Reset();
    Run run(world);
    ScopedEnv scoped(&run.env);
    c.prepare(run);
    for (Op op : kFileOps) offset[op] = run.env.Count(op);
    run.env.Record(true);
    ErrorCapture errors;
    clean = c.act(run);
    run.env.Record(false);
    EXPECT_EQ(errors.Count(), c.cleanReports) << "the clean run's reports";
    trace = run.env.Trace();
    c.check(run, clean, nullptr);
  }
  ASSERT_NE(clean, c.failValue) << "the clean run fails";

  Phases phases;
  {
    // Each operation of the clean run in its step; the marks hold the
    // counts at the end of each step.
    std::map<Op, int> now;
    size_t step = 0, begun = 0;
    phases.marks.emplace_back(c.steps.empty() ? "" : c.steps[0].name, now);
    for (size_t i = 0; i < trace.size(); ++i) {
      if (i > begun && step + 1 < c.steps.size() && c.steps[step + 1].starts(world, trace, i)) {
        ++step;
        begun = i;
        phases.marks.emplace_back(c.steps[step].name, now);
      }
      now[trace[i].op] = trace[i].index - offset[trace[i].op] + 1;
      phases.marks.back().second = now;
    }
    if (!c.steps.empty()) {
      EXPECT_EQ(step + 1, c.steps.size()) << "the clean run does not show every step";
    }
  }

  std::vector<Row> rows;
  int sites = 0;
  for (const FaultEnv::TraceEntry& e : trace) {
    // Environment, clock and zone lookups are no file operations: what their
    // failure does is tested where they are used.
    if (std::find(std::begin(kFileOps), std::end(kFileOps), e.op) == std::end(kFileOps)) continue;
    for (Fault fault : FaultsFor(e.op)) {
      Site site{e.op, e.index - offset[e.op], fault, world.Role(e.path), e.bytes, phases.Of(e.op, e.index - offset[e.op])};
      SCOPED_TRACE(Describe(site));
      world.Reset();
      Run run(world);
      int result;
      unsigned reports;
      int code;
      {
        ScopedEnv scoped(&run.env);
        c.prepare(run);
        run.env.FailAt(site.op, e.index, fault);
        ErrorCapture errors;
        result = c.act(run);
        run.env.Clear();
        reports = errors.Count();
        code = errors.LastCode();
      }
      ++sites;
      EXPECT_EQ(run.env.Injected(), 1);
      const Want want = c.expect(site, phases);
      switch (want.result) {
        case Want::kFails: EXPECT_EQ(result, want.value.value_or(c.failValue)); break;
        case Want::kSucceeds: EXPECT_EQ(result, clean); break;
        case Want::kEither: EXPECT_TRUE(result == clean || result == c.failValue) << result; break;
      }
      EXPECT_EQ(reports, want.report ? 1u : 0u);
      if (want.report && reports) {
        EXPECT_EQ(code, want.code.value_or(Code(fault)));
      }
      c.check(run, result, &site);

      if (!rows.empty() && rows.back().op == site.op && rows.back().last + 1 == site.n &&
          rows.back().file == site.file && rows.back().phase == site.phase && rows.back().fault == fault &&
          rows.back().result == result && rows.back().reports == reports && rows.back().code == (reports ? code : 0)) {
        rows.back().last = site.n;
        continue;
      }
      // Faults of one operation sit next to each other: merge into the row
      // of the same fault further up when it is the previous operation.
      bool merged = false;
      for (auto it = rows.rbegin(); it != rows.rend() && it - rows.rbegin() < 4; ++it)
        if (it->op == site.op && it->last + 1 == site.n && it->file == site.file && it->phase == site.phase &&
            it->fault == fault && it->result == result && it->reports == reports &&
            it->code == (reports ? code : 0)) {
          it->last = site.n;
          merged = true;
          break;
        }
      if (!merged) rows.push_back({site.op, site.n, site.n, site.file, site.phase, fault, result, reports, reports ? code : 0});
    }
  }
  PrintTable(c.name, rows, sites);
}

// --- The cases ---------------------------------------------------------------

void OpenLoaded(Run& r) { ASSERT_EQ(r.handle.Open(r.world.image(), 1), 1); }

// Sites inside the segment walk of an open. The walk reads the
// start-of-image marker, then one header per segment, each after a seek to
// it, then seeks back to the Exif segment and reads its signature. The
// walk's own reads, the first and the last, and the seeks that lead to them
// report a failure; a read or seek that fails in between fails the open
// without a report. A header read that comes back short ends the walk where
// it is: in these files the Exif APP1 segment comes first, so that fails the
// open only while that segment's own header is read (the first header,
// right after the marker); later, the open goes on with the segments found
// so far, and the result is `cutShort`. A short read of the marker or the
// signature fails the open without a report.
Want ScanSite(const Site& s, const Phases& p, const std::string& phase, Want cutShort) {
  if (s.op == Op::kOpen) return kFailsReported;
  if (s.op == Op::kSeek) {
    const int first = p.Begin(phase, Op::kSeek), last = p.End(phase, Op::kSeek) - 1;
    return s.n == first || s.n == last ? kFailsReported : kFailsSilently;
  }
  if (s.op == Op::kRead) {
    const int first = p.Begin(phase, Op::kRead), last = p.End(phase, Op::kRead) - 1;
    if (s.n == first || s.n == last) return s.fault == Fault::kFileError ? kFailsReported : kFailsSilently;
    if (s.fault != Fault::kFileError && s.n >= first + 2) return cutShort;
  }
  return kFailsSilently;
}

// A handle still answers after a failed call: the same query, without
// faults, gives its normal result.
std::function<void(Run&, int, const Site*)> StillAnswers(std::function<int(Run&)> query) {
  return [query](Run& r, int, const Site* site) {
    if (!site) return;
    EXPECT_EQ(query(r), 1) << "the handle no longer answers";
  };
}

Case Query(const std::string& name, std::function<int(Run&)> q) {
  Case c;
  c.name = name;
  c.prepare = OpenLoaded;
  c.act = q;
  c.expect = [](const Site&, const Phases&) { return kFailsReported; };
  c.check = StillAnswers(q);
  return c;
}

// The output path of an extraction holds exactly `whole` after success,
// and nothing after a failure.
void OutputWholeOrAbsent(Run& r, int result, const Bytes& whole) {
  if (result == 1) {
    EXPECT_EQ(ReadFile(r.world.output()), whole);
  } else {
    EXPECT_FALSE(FileExists(r.world.output())) << "a failed extraction left an output";
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;

  {
    Case c;
    c.name = "tskExifGetDataBegin(load 1)";
    c.act = [](Run& r) {
      void* h = nullptr;
      const int result = tskExifGetDataBegin(r.world.image().c_str(), 1, &h);
      if (result) {
        tskExifGetDataEnd(h);
      } else {
        EXPECT_EQ(h, nullptr) << "a failed open wrote the handle";
      }
      return result;
    };
    // The steps: allocate the handle, open and walk, load, release.
    c.steps = {{"handle", {}},
               {"walk", OpOn(Op::kOpen, "image.jpg")},
               {"load", Following(SignatureRead("image.jpg"))},
               {"release", OpOn(Op::kClose, "image.jpg")}};
    c.expect = [](const Site& s, const Phases& p) {
      if (s.phase == "walk") return ScanSite(s, p, "walk", kSucceedsSilently);
      // A close that fails when the handle is released is reported; the
      // release itself always succeeds.
      if (s.phase == "release") return kSucceedsReported;
      return kFailsReported;  // the handle's memory, and every site of the load
    };
    c.check = [](Run& r, int, const Site* site) {
      if (!site) return;
      Handle again;  // no failed open leaves the file held
      EXPECT_EQ(again.Open(r.world.image(), 0), 1);
    };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "tskExifGetDataBegin(load 0)";
    c.act = [](Run& r) {
      void* h = nullptr;
      const int result = tskExifGetDataBegin(r.world.image().c_str(), 0, &h);
      EXPECT_TRUE(result || h == nullptr) << "a failed open wrote the handle";
      r.handle.Adopt(h);
      return result;
    };
    c.steps = {{"handle", {}}, {"walk", OpOn(Op::kOpen, "image.jpg")}};
    c.expect = [](const Site& s, const Phases& p) {
      return s.phase == "walk" ? ScanSite(s, p, "walk", kSucceedsSilently) : kFailsReported;
    };
    cases.push_back(c);
  }
  {
    // Releasing a handle always succeeds; a close that fails is reported.
    Case c;
    c.name = "tskExifGetDataEnd";
    c.prepare = [](Run& r) { ASSERT_EQ(r.handle.Open(r.world.image(), 0), 1); };
    c.act = [](Run& r) { return tskExifGetDataEnd(r.handle.Take()); };
    c.expect = [](const Site&, const Phases&) { return kSucceedsReported; };
    c.check = [](Run& r, int, const Site*) {
      Handle again;
      EXPECT_EQ(again.Open(r.world.image(), 0), 1) << "the file is still held";
    };
    cases.push_back(c);
  }
  {
    Case c = Query("tskExifLoadData(again)", [](Run& r) { return tskExifLoadData(r.handle.get()); });
    c.check = [](Run& r, int, const Site* site) {
      if (!site) return;
      // After a failed reload the handle answers what it can, and a
      // reload without faults makes it whole again.
      CTime when;
      tskExifGetPictureTakenDate(r.handle.get(), when);
      EXPECT_EQ(tskExifLoadData(r.handle.get()), 1);
      EXPECT_EQ(tskExifGetPictureTakenDate(r.handle.get(), when), 1);
    };
    cases.push_back(c);
  }

  // The typed queries of the shared table, each reading one value, named
  // by their exports.
  const std::pair<const char*, const char*> typed[] = {
      {"tskExifGetPictureTakenDate", "date"},      {"tskExifGetManufacturerName", "make"},
      {"tskExifGetInputEquipmentModelName", "model"}, {"tskExifIsFlashOn", "flash"},
      {"tskExifGetAperture", "aperture"},          {"tskExifGetShutterSpeed", "shutter"},
      {"tskExifGetFocalLength", "focal"},          {"tskExifGetExposureTime", "exposure"},
      {"tskExifGetFNumber", "fnumber"},            {"tskExifGetValidImgDimension", "dimensions"},
  };
  for (const auto& [exported, query] : typed) {
    const auto& run = QueryNamed(query).run;
    cases.push_back(Query(exported, [&run](Run& r) { return run(r.handle.get(), std::string(), nullptr); }));
  }

  // The 35 mm equivalent: the focal length must be read; the camera table
  // and the make and model only choose the factor. A camera table that
  // cannot be looked at (its stat) or read is an empty one (silently); a make or model that cannot
  // be read falls back to the user-wide factor (the read reported it).
  // The make and model reads begin with the allocation of the first value,
  // right before the image is read again.
  const std::vector<Step> focal35Steps = {
      {"focal length", {}},
      {"camera table", OpOn(Op::kStat, "Camera.dat")},
      {"make, model", [](const World& w, const Trace& t, size_t i) {
         return t[i].op == Op::kAlloc && i + 1 < t.size() && w.Role(t[i + 1].path) == "image.jpg";
       }}};
  auto focal35Expect = [](const Site& s, const Phases&) {
    if (s.phase == "focal length") return kFailsReported;
    if (s.phase == "camera table") return kSucceedsSilently;
    return kSucceedsReported;
  };
  {
    Case c;
    c.name = "tskExifGetE35mmFocalLength";
    c.prepare = OpenLoaded;
    c.act = [](Run& r) {
      double mm = 0;
      int detected = -1;
      const int result = tskExifGetE35mmFocalLength(r.handle.get(), mm, detected);
      // 6.0 mm times the camera's 4.8, or times the user's 1.6.
      if (result) {
        EXPECT_TRUE((detected == 1 && std::abs(mm - 28.8) < 1e-9) || (detected == 0 && std::abs(mm - 9.6) < 1e-9))
            << mm << " " << detected;
      }
      return result;
    };
    c.steps = focal35Steps;
    c.expect = focal35Expect;
    cases.push_back(c);
  }

  // Display texts. 1008 and 1009 fall back to the APEX value when the
  // direct one cannot be read, and 1010 gives 1 with the text unchanged: a
  // read failure there counts as an absent tag (reported by the read).
  for (unsigned id = 999; id <= 1011; ++id) {
    Case c = Query("tskExifGetDataString(" + std::to_string(id) + ")", [id](Run& r) {
      r.text = "unchanged";
      return tskExifGetDataString(r.handle.get(), id, r.text);
    });
    if (id == 999 || id == 1011) {
      c.cleanReports = 1;  // ERR_BAD_STRING_ID, before anything is read
      c.failValue = -1;
    }
    if (id == EXIFSTR_FOCAL_35MM) {
      c.steps = focal35Steps;
      c.expect = focal35Expect;
      c.check = [](Run& r, int result, const Site*) {
        if (result) {
          EXPECT_TRUE(r.text == "29mm (equiv.)" || r.text == "10mm (equiv.)*") << r.text.c_str();
        }
      };
    }
    if (id == EXIFSTR_EXPOSURE_TIME || id == EXIFSTR_FNUMBER || id == EXIFSTR_EXPOSURE_BIAS) {
      c.expect = [](const Site&, const Phases&) { return kSucceedsReported; };
      c.check = [id](Run& r, int, const Site*) {
        if (id == EXIFSTR_EXPOSURE_TIME) {
          EXPECT_TRUE(r.text == "1/125 秒" || r.text == "1/128 秒") << r.text.c_str();
        }
        if (id == EXIFSTR_FNUMBER) {
          EXPECT_EQ(r.text, "f/2.8");
        }
        if (id == EXIFSTR_EXPOSURE_BIAS) {
          EXPECT_TRUE(r.text == "-0.7 EV" || r.text == "unchanged") << r.text.c_str();
        }
      };
    }
    cases.push_back(c);
  }

  // Thumbnail.
  cases.push_back(Query("tskExifHasDCFThumb", [](Run& r) { return tskExifHasDCFThumb(r.handle.get()); }));
  {
    Case c;
    c.name = "tskExifGetDCFThumb";
    c.prepare = OpenLoaded;
    c.act = [](Run& r) { return tskExifGetDCFThumb(r.handle.get(), r.world.output().c_str()); };
    c.expect = [](const Site& s, const Phases&) {
      // An output that cannot be written is reported, with its reason.
      return AfterOutputPlaced(s) ? kSucceedsSilently : kFailsReported;
    };
    c.check = [](Run& r, int result, const Site*) { OutputWholeOrAbsent(r, result, r.world.sample().thumbnail); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "tskEnableDCFThumb(hide)";
    c.act = [](Run& r) { return tskEnableDCFThumb(r.world.image().c_str(), 0); };
    c.steps = {{"walk", {}}, {"load, switch, close", Following(SignatureRead("image.jpg"))}};
    c.expect = [](const Site& s, const Phases& p) {
      if (s.phase == "walk") return ScanSite(s, p, "walk", kSucceedsSilently);
      return kFailsReported;
    };
    c.check = [](Run& r, int result, const Site* site) {
      static Bytes hidden;
      const Bytes now = ReadFile(r.world.image());
      const Bytes& original = r.world.sample().jpeg;
      if (!site) {
        hidden = now;
        return;
      }
      ASSERT_EQ(now.size(), original.size());
      if (result == 1) {
        EXPECT_EQ(now, hidden);
      } else if (site->op == Op::kClose) {
        EXPECT_EQ(now, hidden) << "the tag was written before the close failed";
      } else if (site->op == Op::kWrite && site->fault == Fault::kShort) {
        // One byte of the two reached the file: the tag field is torn,
        // and the failure is reported; nothing else changed.
        size_t differ = 0;
        for (size_t i = 0; i < now.size(); ++i) differ += now[i] != original[i];
        EXPECT_EQ(differ, 1u);
      } else {
        EXPECT_EQ(now, original);
      }
      Handle again;
      EXPECT_EQ(again.Open(r.world.image(), 0), 1) << "the file is still held";
    };
    cases.push_back(c);
  }

  // Sound clip. A record read that comes back short is a structural
  // mismatch (0, silent); one that fails is reported.
  // Record reads ask for at most 40 bytes; the copy's reads for a block.
  auto clipWalk = [](const Site& s) {
    if (s.op == Op::kRead && s.bytes <= 64) return s.fault == Fault::kFileError ? kFailsReported : kFailsSilently;
    return kFailsReported;
  };
  {
    Case c = Query("tskExifHasAudio", [](Run& r) { return tskExifHasAudio(r.handle.get()); });
    c.expect = [clipWalk](const Site& s, const Phases&) { return clipWalk(s); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "tskExifGetAudio";
    c.prepare = OpenLoaded;
    c.act = [](Run& r) { return tskExifGetAudio(r.handle.get(), r.world.output().c_str()); };
    c.expect = [clipWalk](const Site& s, const Phases&) {
      if (AfterOutputPlaced(s)) return kSucceedsSilently;
      if (s.op != Op::kRead) return kFailsReported;  // the output cannot be written
      return clipWalk(s);
    };
    c.check = [](Run& r, int result, const Site*) { OutputWholeOrAbsent(r, result, r.world.sample().wave); };
    cases.push_back(c);
  }
  {
    Case c;
    c.name = "tskGetExifAudioData";
    c.act = [](Run& r) { return tskGetExifAudioData(r.world.image().c_str(), r.world.output().c_str()); };
    c.failValue = -1;
    // The copy walks the clip's records again: it begins where the
    // detection did, at the contents list (the first read after the
    // signature that is not a 4-byte segment header: the walk goes on to
    // the clip's segment first), with a seek there or the read itself.
    c.steps = {{"handle", {}},
               {"walk", OpOn(Op::kOpen, "image.jpg")},
               {"detect", Following(SignatureRead("image.jpg"))},
               {"copy", [](const World& w, const Trace& t, size_t i) {
                  size_t list = 0;
                  while (list < i && !SignatureRead("image.jpg")(w, t, list)) ++list;
                  do ++list;
                  while (list < i && (t[list].op != Op::kRead || t[list].bytes == 4));
                  return list < i && (t[i].op == Op::kRead || t[i].op == Op::kSeek) && t[i].at == t[list].at &&
                         t[i].path == t[list].path;
                }},
               {"release", OpOn(Op::kClose, "image.jpg")}};
    c.expect = [clipWalk](const Site& s, const Phases& p) {
      // -1: not an Exif file or no clip; 0: a clip that was not written;
      // a failing close of the image after the copy leaves the result 1.
      if (s.phase == "handle") return Gives(-1, true);
      if (s.phase == "walk") {
        // A walk cut short may or may not have reached the clip's segments.
        const Want w = ScanSite(s, p, "walk", kEitherSilently);
        return w.result == Want::kEither ? w : Gives(-1, w.report);
      }
      if (s.phase == "detect") return Gives(-1, clipWalk(s).report);
      // An output that cannot be written is reported.
      if (s.phase == "copy") {
        if (AfterOutputPlaced(s)) return kSucceedsSilently;
        return Gives(0, s.op == Op::kRead ? clipWalk(s).report : true);
      }
      return kSucceedsReported;
    };
    c.check = [](Run& r, int result, const Site*) { OutputWholeOrAbsent(r, result, r.world.sample().wave); };
    cases.push_back(c);
  }

  // Flip and rotate: one call of the transform service reads the source,
  // transforms it with the thumbnail hidden, and writes the destination
  // whole. Any failure is reported with its reason and leaves no
  // destination; a short read still gets the whole source, and the
  // destination is opened only to see that no other open holds it, so that
  // open failing otherwise leaves the choice to the rename. The first two
  // stats ask whether source and destination are one file (to be held from
  // the read to the rename); one that fails counts as two files.
  auto transform = [](const std::string& name, std::function<int(const char*, const char*)> run) {
    Case c;
    c.name = name;
    c.act = [run](Run& r) { return run(r.world.image().c_str(), r.world.destination().c_str()); };
    c.expect = [](const Site& s, const Phases&) {
      const bool shortRead = s.op == Op::kRead && s.fault == Fault::kShort;
      const bool sameFileCheck = s.op == Op::kStat && s.n < 2;
      if (shortRead || sameFileCheck || AfterOutputPlaced(s)) return kSucceedsSilently;
      return kFailsReported;
    };
    c.check = [](Run& r, int result, const Site* site) {
      static Bytes hidden;
      EXPECT_EQ(ReadFile(r.world.image()), r.world.sample().jpeg) << "the source changed";
      if (!site) {
        hidden = ReadFile(r.world.destination());
        const std::string copy = r.world.output();
        WriteFile(copy, hidden);
        EXPECT_EQ(tskEnableDCFThumb(copy.c_str(), 1), 1);
        EXPECT_NE(ReadFile(copy), hidden) << "the thumbnail was not hidden";
        std::remove(copy.c_str());
        return;
      }
      if (result == 0) {
        EXPECT_FALSE(FileExists(r.world.destination())) << "a failed transform left a destination";
        return;
      }
      EXPECT_TRUE(ReadFile(r.world.destination()) == hidden) << "the destination is not whole";
    };
    return c;
  };
  cases.push_back(transform(
      "tskExifJpgRotate(90)", [](const char* s, const char* d) { return tskExifJpgRotate(s, d, 90); }));
  cases.push_back(transform(
      "tskExifJpgFlip(vertical)", [](const char* s, const char* d) { return tskExifJpgFlip(s, d, 1); }));

  // The user-wide factor. Reading never reports: a profile that cannot be
  // read gives the default 5.5. A write that fails is reported; the profile
  // is replaced as a whole or not at all, and no temporary file stays.
  {
    Case c;
    c.name = "tskGetE35mmConvertFactor";
    c.act = [](Run&) { return static_cast<int>(tskGetE35mmConvertFactor() * 100 + 0.5); };
    c.failValue = 550;
    c.expect = [](const Site& s, const Phases&) {
      // A short read still gets the whole of a small file, and the read
      // that finds the end finds it however it fails to return bytes; a
      // close that fails after the read is too late to matter.
      if (s.op == Op::kRead && (s.fault == Fault::kShort || (s.n > 0 && s.fault == Fault::kEmpty)))
        return kSucceedsSilently;
      if (s.op == Op::kClose) return kSucceedsSilently;
      // A failed look at the file only means that no kept value is used.
      if (s.op == Op::kStat) return kSucceedsSilently;
      return kFailsSilently;
    };
    cases.push_back(c);
  }
  {
    // The result is what the profile holds afterwards: 480 for the new
    // factor in the file as it was, 160 for the old file, 48 for a profile
    // that holds nothing but the new factor, 0 for anything else.
    Case c;
    c.name = "tskSetE35mmConvertFactor(4.8)";
    c.act = [](Run& r) {
      tskSetE35mmConvertFactor(4.8);
      const Bytes b = ReadFile(r.world.profile());
      const std::string now(b.begin(), b.end());
      std::string updated = World::kProfile;
      updated.replace(updated.find("1.60"), 4, "4.80");
      if (now == updated) return 480;
      if (now == World::kProfile) return 160;
      return now == "[Tessark]\nE35mmConvertFactor=4.80\n" ? 48 : 0;
    };
    c.failValue = 160;  // the old file stays
    c.expect = [](const Site& s, const Phases&) {
      // The old profile's reads: a short one still gets the whole small
      // file; the second finds the end however it fails to return bytes.
      if (s.file == "varneo32.ini" && s.op == Op::kRead &&
          (s.fault == Fault::kShort || (s.n > 0 && s.fault == Fault::kEmpty)))
        return kSucceedsSilently;
      // A first read that returns nothing is the end of the file: the file
      // is taken to be empty (the platform returns nothing only at the
      // end), and the new profile holds the factor alone.
      if (s.file == "varneo32.ini" && s.op == Op::kRead && s.n == 0 && s.fault == Fault::kEmpty) return Gives(48, false);
      // The old file is closed after the new one has replaced it.
      if ((s.file == "varneo32.ini" && s.op == Op::kClose) || AfterOutputPlaced(s)) return Gives(480, false);
      // Looking for a temporary name a killed writer left is a courtesy.
      if (s.op == Op::kStat && s.file == "temporary file") return Gives(480, false);
      return kFailsReported;
    };
    c.check = [](Run& r, int, const Site*) {
      for (const auto& entry : std::filesystem::directory_iterator(r.world.config()))
        EXPECT_EQ(entry.path().filename(), "varneo32.ini") << "left behind: " << entry.path();
    };
    cases.push_back(c);
  }
  return cases;
}

const std::vector<Case>& AllCases() {
  static const std::vector<Case> cases = Cases();
  return cases;
}

class FaultInjection : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultInjection, EveryFailureSite) {
  World world;
  Sweep(world, AllCases()[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultInjection, ::testing::Range<size_t>(0, AllCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (char ch : AllCases()[info.param].name)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
}  // namespace tsk::test
