// Every output the library writes, to destinations of every kind, named in
// several ways, under a schedule of injected faults. The input picks:
//
//   byte 0  the destination's kind (see MakeDestination)
//   byte 1  the writer: tskWriteFile (as `tessark sample` and the report
//           page use it), the profile writer (as `tessark factor` uses it),
//           the thumbnail and the sound clip outputs, the rotation and the
//           flip (the transform destination)
//   byte 2  how: bit 0 no unnamed temporary files (as on file systems
//           without O_TMPFILE), bit 1 the path spelled with "./" and a
//           detour through "..", bit 2 a bare name relative to the working
//           directory, bit 3 umask 077 instead of 022
//   byte 3  the number of faults (0..3), then three bytes for each: the
//           operation, its number within the run and the way it fails
//   then    the length of the file name, the name, and the rest: the bytes
//           tskWriteFile writes, or "section\0key\0value" for the profile
//
// The promises checked, whatever the schedule does:
//   - a write that succeeds leaves the whole new content at the file the
//     path leads to (through links), with its old mode, or the mode a new
//     file gets; the links themselves stay as they were;
//   - one that fails leaves the destination, the file a link leads to and
//     the source exactly as they were (type, mode, bytes, link text), and
//     it is reported (but for a thumbnail, clip or transform whose source a
//     read ending early made look cut short: what is not there is absent);
//   - a destination that is not to be replaced (write-protected, directory,
//     FIFO, dangling link, link to a directory, the open source itself) is
//     never written;
//   - nothing is left beside it: no temporary file (unless the injected
//     failure was the very removal of one, and then the next write's clean-up
//     takes it), no directory made for nothing (unless removing it was the
//     injected failure), no open descriptor.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "builder/sample.h"
#include "fuzz/scratch.h"
#include "platform/atomic_file.h"
#include "platform/exceptions.h"
#include "platform/profile.h"
#include "support/fault_env.h"
#include "support/file_snapshot.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace {

namespace fs = std::filesystem;
using tsk::fuzz::Bytes;
using tsk::fuzz::Check;
using tsk::test::Fault;
using tsk::test::FaultEnv;
using tsk::test::Op;
using tsk::test::Snapshot;
using tsk::test::SnapshotOf;

constexpr Fault kFaults[] = {Fault::kFileError, Fault::kShort, Fault::kEmpty, Fault::kMemoryError};

enum Writer { kWriteFile, kProfile, kThumbnail, kClip, kRotate, kFlip, kWriters };
enum Kind {
  kNew, kRegular, kProtected, kDirectory, kFifo, kLinkToPrivate, kDanglingLink, kLinkChain,
  kLinkToDirectory, kSource, kMissingDirectory, kBesideStaleTemporary, kKinds
};

// Every name under dir, relative to it.
std::set<std::string> Tree(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    names.insert(fs::relative(it->path(), dir, ec).string());
  return names;
}

// Fails with what, after naming what is there but should not be and what
// should be there but is not.
void CheckTree(const std::set<std::string>& now, const std::set<std::string>& expected, const char* what) {
  if (now == expected) return;
  for (const std::string& n : now)
    if (!expected.count(n)) std::fprintf(stderr, "tessark fuzz: there: %s\n", n.c_str());
  for (const std::string& n : expected)
    if (!now.count(n)) std::fprintf(stderr, "tessark fuzz: missing: %s\n", n.c_str());
  tsk::fuzz::Fail(what);
}

size_t OpenDescriptors() {
  size_t n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/fd", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// A file name from the input: no '/' or NUL, never "." or ".." nor the
// source's name, at most 200 bytes.
std::string NameFrom(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && s.size() < 200; ++i)
    if (p[i] != '/' && p[i] != 0) s += static_cast<char>(p[i]);
  if (s.empty() || s == "." || s == ".." || s == "source.jpg") s = "out";
  return s;
}

// The source image and what each writer puts out for it, made once without
// faults: the thumbnail and clip by the library's byte functions (so that
// the file outputs are checked against them too), the transforms to a file.
struct Reference {
  Bytes source, thumbnail, clip, rotated, flipped;
};

const Reference& Ref() {
  static const Reference ref = [] {
    Reference r;
    tsk::build::SampleOptions o;
    o.width = 48;
    o.height = 32;
    const tsk::build::Sample sample = tsk::build::BuildSample(o);
    r.source = sample.jpeg;
    const std::string src = tsk::fuzz::ScratchFile("outputs-source.jpg");
    const std::string out = tsk::fuzz::ScratchFile("outputs-reference.jpg");
    tsk::fuzz::WriteBytes(src, r.source.data(), r.source.size());
    void* h = nullptr;
    Check(tskExifGetDataBegin(src.c_str(), 1, &h) == 1, "the sample does not open");
    size_t n = 0;
    Check(tskExifGetDCFThumbBytes(h, nullptr, 0, &n) == 1, "the sample has no thumbnail");
    r.thumbnail.resize(n);
    Check(tskExifGetDCFThumbBytes(h, r.thumbnail.data(), n, &n) == 1, "the thumbnail is not read");
    Check(tskExifGetAudioBytes(h, nullptr, 0, &n) == 1, "the sample has no clip");
    r.clip.resize(n);
    Check(tskExifGetAudioBytes(h, r.clip.data(), n, &n) == 1, "the clip is not read");
    tskExifGetDataEnd(h);
    Check(r.thumbnail == sample.thumbnail && r.clip == sample.wave, "the byte functions give other bytes");
    Check(tskExifJpgRotate(src.c_str(), out.c_str(), 90) == 1, "the sample does not rotate");
    r.rotated = tsk::fuzz::ReadBytes(out);
    Check(tskExifJpgFlip(src.c_str(), out.c_str(), 0) == 1, "the sample does not flip");
    r.flipped = tsk::fuzz::ReadBytes(out);
    tsk::fuzz::RemoveFile(src);
    tsk::fuzz::RemoveFile(out);
    return r;
  }();
  return ref;
}

const Bytes kOld = {'[', 'S', ']', '\n', 'k', '=', 'o', 'l', 'd', '\n'};

void Put(const std::string& path, mode_t mode) {
  tsk::fuzz::WriteBytes(path, kOld.data(), kOld.size());
  ::chmod(path.c_str(), mode);
}

// Makes the destination of kind in dir (root's "sub"); returns the path to
// write to and sets *target to the file written through it.
std::string MakeDestination(unsigned kind, const std::string& root, const std::string& dir, const std::string& name,
                            std::string* target) {
  std::error_code ec;
  std::string dst = dir + "/" + name;
  *target = dst;
  switch (kind) {
    case kNew: break;
    case kRegular: Put(dst, 0640); break;
    case kProtected: Put(dst, 0444); break;
    case kDirectory: fs::create_directory(dst, ec); break;
    case kFifo: ::mkfifo(dst.c_str(), 0644); break;
    case kLinkToPrivate:
      *target = root + "/private";
      Put(*target, 0600);
      fs::create_symlink("../private", dst, ec);
      break;
    case kDanglingLink: fs::create_symlink("missing", dst, ec); break;
    case kLinkChain:
      *target = root + "/private";
      Put(*target, 0600);
      fs::create_symlink("private", root + "/hop", ec);
      fs::create_symlink("../hop", dst, ec);
      break;
    case kLinkToDirectory: fs::create_symlink(".", dst, ec); break;
    case kSource: dst = *target = dir + "/source.jpg"; break;
    case kMissingDirectory: dst = *target = dir + "/missing/deeper/" + name; break;
    case kBesideStaleTemporary: {
      // A file named as a writer killed long ago would leave it, unlocked,
      // two hours old, but without the marker that would prove it ours.
      Put(dst, 0600);
      const std::string stale = dir + "/." + name.substr(0, 160) + ".tsk-a1B2c3";
      Put(stale, 0600);
      struct timespec old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
      ::utimensat(AT_FDCWD, stale.c_str(), old, AT_SYMLINK_NOFOLLOW);
      break;
    }
  }
  return dst;
}

bool Refused(unsigned kind, unsigned writer) {
  switch (kind) {
    case kProtected:
    case kDirectory:
    case kFifo:
    case kDanglingLink:
    case kLinkToDirectory: return true;
    // The image's own open holds it while its thumbnail or clip is copied.
    case kSource: return writer == kThumbnail || writer == kClip;
    // Only the profile writer makes the directories it needs.
    case kMissingDirectory: return writer != kProfile;
    default: return false;
  }
}

bool IsTemporaryName(const std::string& relative) {
  const std::string base = fs::path(relative).filename().string();
  return base.size() > 12 && base[0] == '.' && base.compare(base.size() - 11, 5, ".tsk-") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const Reference& ref = Ref();
  const unsigned kind = data[0] % kKinds, writer = data[1] % kWriters;
  const bool named = data[2] & 1, spelled = data[2] & 2, bare = data[2] & 4;
  const mode_t mask = (data[2] & 8) ? 077 : 022;
  const unsigned faults = data[3] % 4;
  data += 4;
  size -= 4;
  if (size < 3 * faults + 1) return 0;
  FaultEnv env;
  env.NoUnnamedFiles(named);
  bool removalFails = false, directoryFails = false, readEnds = false;
  for (unsigned i = 0; i < faults; ++i, data += 3, size -= 3) {
    const Op op = tsk::test::kFileOps[data[0] % std::size(tsk::test::kFileOps)];
    const Fault fault = kFaults[data[2] % std::size(kFaults)];
    env.FailAt(op, data[1] % 16, fault);
    removalFails |= op == Op::kRemove;
    directoryFails |= op == Op::kMkdir;
    // A read that ends early makes the source look cut short there.
    readEnds |= op == Op::kRead && (fault == Fault::kShort || fault == Fault::kEmpty);
  }
  const size_t nameLen = std::min<size_t>(data[0] % 64, size - 1);
  const std::string name = NameFrom(data + 1, nameLen);
  data += 1 + nameLen;
  size -= 1 + nameLen;

  const std::string root = tsk::fuzz::ScratchFile("outputs");
  std::error_code ec;
  fs::remove_all(root, ec);
  const std::string dir = root + "/sub";
  fs::create_directories(dir);
  const std::string source = dir + "/source.jpg";
  tsk::fuzz::WriteBytes(source, ref.source.data(), ref.source.size());
  std::string target;
  const std::string dst = MakeDestination(kind, root, dir, name, &target);
  std::string path = dst;
  if (spelled) path = root + "/./sub/../sub" + dst.substr(dir.size());
  if (bare) path = "." + dst.substr(dir.size());

  std::string section = "S", key = "k", value;
  if (writer == kProfile) {
    // section '\0' key '\0' value from the rest of the input.
    const std::string rest(reinterpret_cast<const char*>(data), size);
    const size_t a = rest.find('\0'), b = a == std::string::npos ? a : rest.find('\0', a + 1);
    if (b != std::string::npos) {
      section = rest.substr(0, a);
      key = rest.substr(a + 1, b - a - 1);
      value = rest.substr(b + 1);
    } else {
      value = rest;
    }
  }

  const Snapshot before = SnapshotOf(dst), targetBefore = SnapshotOf(target);
  const std::set<std::string> treeBefore = Tree(root);
  const size_t descriptors = OpenDescriptors();
  char cwd[4096];
  Check(::getcwd(cwd, sizeof cwd) != nullptr, "no working directory");
  if (bare) Check(::chdir(dir.c_str()) == 0, "cannot enter the scratch directory");
  const mode_t oldMask = ::umask(mask);

  // The call, with every OS operation of it under the schedule. -1: the
  // source did not open, so no output was tried.
  int result = 0;
  unsigned reports = 0;
  tsk::Env::SetCurrent(&env);
  NeskClearErrInfo();
  switch (writer) {
    case kWriteFile: result = tskWriteFile(path.c_str(), data, size); break;
    case kProfile:
      // The profile writer passes memory running out to its caller, which
      // reports it: a failed write like any other here.
      try {
        result = tsk::WriteProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str()) ? 1 : 0;
      } catch (const CMemoryException&) {
        result = 0;
      } catch (const std::bad_alloc&) {
        result = 0;
      }
      break;
    case kThumbnail:
    case kClip: {
      void* h = nullptr;
      const std::string src = bare ? "source.jpg" : source;
      if (!tskExifGetDataBegin(src.c_str(), writer == kThumbnail, &h)) {
        result = -1;
        break;
      }
      NeskClearErrInfo();
      result = writer == kThumbnail ? tskExifGetDCFThumb(h, path.c_str()) : tskExifGetAudio(h, path.c_str());
      NESK_ERR_INFO e;
      reports = NeskGetLastErrInfo(&e) ? e.count : 0;
      tskExifGetDataEnd(h);
      break;
    }
    case kRotate:
    case kFlip: {
      const std::string src = bare ? "source.jpg" : source;
      result = writer == kRotate ? tskExifJpgRotate(src.c_str(), path.c_str(), 90)
                                 : tskExifJpgFlip(src.c_str(), path.c_str(), 0);
      break;
    }
  }
  if (writer != kThumbnail && writer != kClip) {
    NESK_ERR_INFO e;
    reports = NeskGetLastErrInfo(&e) ? e.count : 0;
  }
  tsk::Env::SetCurrent(nullptr);
  ::umask(oldMask);
  if (bare) Check(::chdir(cwd) == 0, "cannot go back to the working directory");

  Check(OpenDescriptors() == descriptors, "a descriptor was left open");
  const bool ok = result == 1;
  // A source cut short may lack what was to be copied out: an absence,
  // which is not reported.
  if (writer != kProfile && result == 0 && !(readEnds && writer != kWriteFile))
    Check(reports >= 1, "a failed output was not reported");
  if (writer != kProfile && ok) Check(reports == 0, "a written output was reported as failing");
  if (Refused(kind, writer)) Check(!ok, "a destination that is to be refused was written");

  const Snapshot now = SnapshotOf(dst), targetNow = SnapshotOf(target);
  const bool sourceWritten = ok && target == source;
  if (!sourceWritten) Check(tsk::fuzz::ReadBytes(source) == ref.source, "the source changed");

  // The temporary-looking file that the stale kind leaves: not counted,
  // whether a named write into the directory keeps it or not.
  // A destination whose own name looks like a temporary's is counted.
  const std::string targetName = fs::relative(target, root).string();
  auto uncounted = [&](std::set<std::string> tree) {
    if (kind == kBesideStaleTemporary)
      for (const std::string& n : treeBefore)
        if (IsTemporaryName(n) && n != targetName) tree.erase(n);
    return tree;
  };
  std::set<std::string> treeNow = uncounted(Tree(root)), expected = uncounted(treeBefore);
  if (ok) {
    Check(S_ISREG(targetNow.mode), "a successful write left no regular file");
    switch (writer) {
      case kWriteFile: Check(targetNow.bytes == Bytes(data, data + size), "tskWriteFile left other bytes"); break;
      case kThumbnail: Check(targetNow.bytes == ref.thumbnail, "the thumbnail output holds other bytes"); break;
      case kClip: Check(targetNow.bytes == ref.clip, "the clip output holds other bytes"); break;
      case kRotate: Check(targetNow.bytes == ref.rotated, "the rotation left other bytes"); break;
      case kFlip: Check(targetNow.bytes == ref.flipped, "the flip left other bytes"); break;
      case kProfile: {
        char got[300];
        tsk::Profile::Parse(std::string(targetNow.bytes.begin(), targetNow.bytes.end()))
            .GetString(section.c_str(), key.c_str(), "\x01", got, sizeof got);
        // Values that reading trims or unquotes are not compared.
        const bool plain = value.size() < sizeof got - 1 &&
                           value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.") == std::string::npos;
        Check(!plain || value == got, "a stored profile value does not read back");
        break;
      }
    }
    if (targetBefore.exists)
      Check((targetNow.mode & 07777) == (targetBefore.mode & 07777), "a replaced file's mode changed");
    else
      Check((targetNow.mode & 07777) == (0666 & ~mask), "a new file got another mode than the umask gives");
    if (dst != target) Check(now == before, "a link was replaced");
    // The new file, and for the profile the directories made for it.
    for (fs::path p = fs::relative(target, root); !p.empty(); p = p.parent_path()) expected.insert(p.string());
  } else {
    Check(now == before, "a failed write changed the destination");
    Check(targetNow == targetBefore, "a failed write changed the file a link leads to");
  }
  if (treeNow != expected && removalFails) {
    // A temporary file whose removal was the injected failure may stay, as
    // if its writer had been killed; the next write's clean-up removes it.
    tsk::RemoveStaleTemporaries(fs::path(target).parent_path().string() + "/");
    treeNow = uncounted(Tree(root));
  }
  if (treeNow != expected && (directoryFails || removalFails) && !ok) {
    // A directory the profile writer made for nothing stays only when its
    // very removal was the injected failure, or when a temporary file whose
    // removal failed kept it from being empty: empty now, on the way to the
    // file.
    std::string left;  // the one below, already counted as left for nothing
    for (fs::path p = fs::relative(target, root).parent_path(); !p.empty() && !treeBefore.count(p.string());
         p = p.parent_path()) {
      std::vector<std::string> in;
      for (auto it = fs::directory_iterator(root + "/" + p.string(), ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        in.push_back(it->path().filename().string());
      if (!(in.empty() || (in.size() == 1 && in[0] == left))) break;
      treeNow.erase(p.string());
      left = p.filename().string();
    }
  }
  CheckTree(treeNow, expected,
            ok ? "a successful write left something beside its file" : "a failed write left something behind");
  return 0;
}
