// Every output (thumbnail, sound clip, transform, tskWriteFile as used by
// `tessark sample`, the profile, the page of `tessark report`) against every kind of destination: what is
// written, what is refused, and that a refused destination and the source
// stay byte for byte as they were, with nothing left beside them.
//
// Device nodes, full file systems and read-only mounts need root; those rows
// run when the tests run as root (as CI does), in a private scratch
// directory, on a device node made there and on file systems mounted there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "builder/sample.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/file_snapshot.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

namespace fs = std::filesystem;

// The destination's name: the profile's file name, so that the profile
// writer aims at the same path as every other output.
constexpr const char* kName = "varneo32.ini";
const Bytes kOld = {'o', 'l', 'd', '\n'};

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A file system mounted on a directory of the scratch area for the life of
// the object.
class Mount {
 public:
  ~Mount() {
    if (!at_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Tmpfs(const std::string& at, const char* options) {
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return false;
    at_ = at;
    return true;
  }
  bool ReadOnlyBind(const std::string& at) {
    if (::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    at_ = at;
    return ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string at_;
};

// What writing one output gave: its result (1 written, 0 refused or
// failed, -1 the source could not be opened) and its failure reports.
struct Outcome {
  int result = 0;
  unsigned reports = 0;
  int code = 0;         // of the last report
  std::string message;  // of the last report
};

// Runs a library call and collects its reports.
template <class F>
Outcome Library(F&& write) {
  ErrorCapture errors;
  Outcome o;
  o.result = write();
  o.reports = errors.Count();
  o.code = errors.LastCode();
  o.message = errors.LastMessage();
  return o;
}

// One output: writes to dst and tells whether dst then holds what it must.
struct Output {
  const char* name;
  std::function<Outcome(const std::string& src, const std::string& dst)> write;
  std::function<bool(const Bytes& written)> whole;
  bool host = false;  // runs the host program, outside this process's Env
};

// One kind of destination: made in dir, with the path to write to.
struct Kind {
  const char* name;
  bool needsRoot;
  bool written;           // the output replaces or creates the file
  const char* reason;     // part of the reported message when refused
  // Makes the destination in dir; returns the path to write to and sets
  // *target to the file that is written through it. False: cannot be made here.
  std::function<bool(const std::string& dir, Mount& m, std::string* dst, std::string* target)> make;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"new", false, true, nullptr,
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         return true;
       }},
      {"regular 0640", false, true, nullptr,
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         WriteFile(*dst, kOld);
         return ::chmod(dst->c_str(), 0640) == 0;
       }},
      {"write-protected 0444", false, false, "write-protected",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         WriteFile(*dst, kOld);
         return ::chmod(dst->c_str(), 0444) == 0;
       }},
      {"directory", false, false, "is a directory",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         return ::mkdir(dst->c_str(), 0755) == 0;
       }},
      {"file in a missing folder", false, false, "No such file or directory",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/missing/" + kName;
         *t = d + "/" + kName;  // its folder: nothing may appear there
         return true;
       }},
      {"file with a second hard link", false, false, "hard links",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         WriteFile(*dst, kOld);
         return ::link(dst->c_str(), (d + "/other-name").c_str()) == 0;
       }},
      {"FIFO", false, false, "not a regular file",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         return ::mkfifo(dst->c_str(), 0644) == 0;
       }},
      {"character device", true, false, "not a regular file",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         return ::mknod(dst->c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // a null device
       }},
      {"symbolic link to a 0600 file", false, true, nullptr,
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = d + "/" + kName;
         *t = d + "/private";
         WriteFile(*t, kOld);
         return ::chmod(t->c_str(), 0600) == 0 && ::symlink("private", dst->c_str()) == 0;
       }},
      {"symbolic link to nothing", false, false, "symbolic link",
       [](const std::string& d, Mount&, std::string* dst, std::string* t) {
         *dst = *t = d + "/" + kName;
         return ::symlink("missing", dst->c_str()) == 0;
       }},
      {"file on a full file system", true, false, "No space left on device",
       [](const std::string& d, Mount& m, std::string* dst, std::string* t) {
         const std::string at = d + "/full";
         if (::mkdir(at.c_str(), 0755) != 0 || !m.Tmpfs(at, "size=256k")) return false;
         *dst = *t = at + "/" + kName;
         WriteFile(*dst, kOld);
         const int fd = ::open((at + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
         char block[4096] = {};
         while (::write(fd, block, sizeof block) > 0) {
         }
         while (::write(fd, block, 1) > 0) {
         }
         ::close(fd);
         return true;
       }},
      {"file on a read-only mount", true, false, "Read-only file system",
       [](const std::string& d, Mount& m, std::string* dst, std::string* t) {
         const std::string at = d + "/ro";
         if (::mkdir(at.c_str(), 0755) != 0) return false;
         *dst = *t = at + "/" + kName;
         WriteFile(*dst, kOld);
         return m.ReadOnlyBind(at);
       }},
  };
  return kinds;
}

class OutputDestinations : public ::testing::Test {
 protected:
  void SetUp() override {
    sample_ = build::BuildSample();
    src_ = dir_.File("source.jpg");
    WriteFile(src_, sample_.jpeg);
    // The transform's whole result, made once to a plain new file.
    const std::string ref = dir_.File("rotated.jpg");
    ASSERT_EQ(tskExifJpgRotate(src_.c_str(), ref.c_str(), 90), 1);
    rotated_ = ReadFile(ref);
  }

  std::vector<Output> Outputs() const {
    const Bytes thumb = sample_.thumbnail, wave = sample_.wave, rotated = rotated_;
    return {
        {"thumbnail",
         [](const std::string& src, const std::string& dst) {
           return Library([&] {
             Handle h;
             if (!h.Open(src)) return -1;
             return tskExifGetDCFThumb(h.get(), dst.c_str());
           });
         },
         [thumb](const Bytes& b) { return b == thumb; }},
        {"sound clip",
         [](const std::string& src, const std::string& dst) {
           return Library([&] {
             Handle h;
             if (!h.Open(src, 0)) return -1;
             return tskExifGetAudio(h.get(), dst.c_str());
           });
         },
         [wave](const Bytes& b) { return b == wave; }},
        {"transform",
         [](const std::string& src, const std::string& dst) {
           return Library([&] { return tskExifJpgRotate(src.c_str(), dst.c_str(), 90); });
         },
         [rotated](const Bytes& b) { return b == rotated; }},
        {"tskWriteFile (tessark sample)",
         [thumb](const std::string&, const std::string& dst) {
           return Library([&] { return tskWriteFile(dst.c_str(), thumb.data(), thumb.size()); });
         },
         [thumb](const Bytes& b) { return b == thumb; }},
        {"profile",
         [](const std::string&, const std::string& dst) {
           return Library([&] {
             ScopedEnvVar config("XDG_CONFIG_HOME", fs::path(dst).parent_path().string());
             tskSetE35mmConvertFactor(4.8);
             NESK_ERR_INFO e;
             return NeskGetLastErrInfo(&e) ? 0 : 1;
           });
         },
         [](const Bytes& b) {
           const std::string text(b.begin(), b.end());
           return text.find("[Tessark]\nE35mmConvertFactor=4.80\n") != std::string::npos;
         }},
        // The host's own output, run as a user runs it: its failure line
        // stands for the report.
        {"report page (tessark report)",
         [this](const std::string& src, const std::string& dst) {
           const Result r = host_.Run({"report", "--quiet", src, "-o", dst});
           Outcome o;
           o.result = r.status == 0 ? 1 : 0;
           o.reports = r.err.empty() ? 0 : 1;
           if (r.err.find("error 4020: ") != std::string::npos) o.code = TSK_ERR_FILE_IO;
           o.message = r.err;
           return o;
         },
         [](const Bytes& b) {
           const std::string page(b.begin(), b.end());
           return page.rfind("<!DOCTYPE html>", 0) == 0 && page.size() > 15 &&
                  page.compare(page.size() - 15, 15, "</body></html>\n") == 0;
         },
         true},
    };
  }

  void CheckEveryKind(bool named);

  TempDir dir_;
  int cases_ = 0;
  Host host_;
  build::Sample sample_;
  std::string src_;
  Bytes rotated_;
};

// Every output against every kind; named: with named temporary files, as
// on file systems without O_TMPFILE (the results must be the same).
void OutputDestinations::CheckEveryKind(bool named) {
  const bool root = ::geteuid() == 0;
  ::umask(022);
  FaultEnv env;
  env.NoUnnamedFiles(named);
  ScopedEnv scoped(&env);
  for (const Kind& kind : Kinds()) {
    if (kind.needsRoot && !root) {
      if (!named) std::printf("  skipped (needs root): %s\n", kind.name);
      continue;
    }
    for (const Output& out : Outputs()) {
      if (named && out.host) continue;
      // The profile makes its own folder (see the profile's tests).
      if (kind.make && std::string(kind.name) == "file in a missing folder" && std::string(out.name) == "profile")
        continue;
      SCOPED_TRACE(testing::Message() << out.name << " to " << kind.name << (named ? ", named temporary" : ""));
      const std::string dir = dir_.File("case" + std::to_string(cases_++));
      ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
      Mount mount;
      std::string dst, target;
      ASSERT_TRUE(kind.make(dir, mount, &dst, &target)) << std::strerror(errno);
      const Snapshot before = SnapshotOf(dst), targetBefore = SnapshotOf(target);
      const std::set<std::string> namesBefore = Names(fs::path(target).parent_path().string());

      const Outcome got = out.write(src_, dst);

      EXPECT_EQ(ReadFile(src_), sample_.jpeg) << "the source changed";
      EXPECT_EQ(Names(fs::path(target).parent_path().string()),
                kind.written && !before.exists ? [&] {
                  auto s = namesBefore;
                  s.insert(kName);
                  return s;
                }()
                                               : namesBefore)
          << "something was left beside the destination";
      if (kind.written) {
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.reports, 0u) << got.message;
        const Snapshot now = SnapshotOf(target);
        EXPECT_TRUE(S_ISREG(now.mode));
        EXPECT_TRUE(out.whole(now.bytes)) << "not the whole output";
        if (targetBefore.exists) {
          EXPECT_EQ(now.mode & 07777, targetBefore.mode & 07777) << "mode not kept";
        } else {
          EXPECT_EQ(now.mode & 07777, 0644u) << "a new file's mode is not what the umask gives";
        }
        if (dst != target) EXPECT_EQ(SnapshotOf(dst), before) << "the link itself changed";
      } else {
        EXPECT_EQ(got.result, 0);
        EXPECT_EQ(got.reports, 1u);
        EXPECT_EQ(got.code, TSK_ERR_FILE_IO) << got.message;
        EXPECT_NE(got.message.find(kind.reason), std::string::npos) << got.message;
        EXPECT_EQ(SnapshotOf(dst), before) << "a refused destination changed";
      }
    }
  }
}

TEST_F(OutputDestinations, EachKindIsWrittenOrRefusedUntouched) { CheckEveryKind(false); }

TEST_F(OutputDestinations, NamedTemporaryFilesGiveTheSameResults) { CheckEveryKind(true); }

// An access control list that denies the caller writing, on a file whose
// mode bits would allow it (0666): refused, as the mode and the mount are.
// The caller is another user (root passes every list), so this runs as root
// and writes from a child that has become "nobody".
TEST(OutputDestinationAcl, ListThatDeniesWritingIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write as another user";
  constexpr uid_t kNobody = 65534;
  std::string base = "/tmp/tessark-acl-XXXXXX";
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
  const std::string denied = base + "/denied.jpg", open = base + "/open.jpg";
  for (const std::string& f : {denied, open}) {
    WriteFile(f, kOld);
    ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
  }
  // user::rw- user:nobody:r-- group::rw- mask::rw- other::rw- (the xattr
  // form of a POSIX access list: version 2, then tag, permissions, id).
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const uint32_t version = 2;
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, kNobody}, {0x04, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 6, ~0u}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  if (::setxattr(denied.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    fs::remove_all(base);
    GTEST_SKIP() << "no access lists here: " << std::strerror(errno);
  }

  // The exit status of f run as user nobody in a child, -1 when it did not
  // exit.
  auto asNobody = [](auto f) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(3);
      _exit(f());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // A directory above the scratch one that only root may search (a system
  // root made with mode 0700, say) keeps every write out, list or none.
  if (asNobody([&base] { return ::access(base.c_str(), W_OK | X_OK) == 0 ? 0 : 1; }) != 0) {
    fs::remove_all(base);
    GTEST_SKIP() << "user nobody cannot reach " << base << " here";
  }
  // 0: refused with EACCES; 1: written; 2: anything else.
  auto writeAsNobody = [&asNobody](const std::string& path) {
    return asNobody([&path] {
      const Bytes data = {'n', 'e', 'w'};
      NeskClearErrInfo();
      if (tskWriteFile(path.c_str(), data.data(), data.size())) return 1;
      return NeskGetLastOsError() == EACCES ? 0 : 2;
    });
  };
  const std::set<std::string> names = Names(base);
  EXPECT_EQ(writeAsNobody(denied), 0) << "a file the list protects was not refused";
  EXPECT_EQ(ReadFile(denied), kOld);
  EXPECT_EQ(Names(base), names) << "something was left beside the refused file";
  EXPECT_EQ(writeAsNobody(open), 1) << "the same write without the list";
  EXPECT_EQ(ReadFile(open), (Bytes{'n', 'e', 'w'}));

  // A transform refused so says why, for the list's file as for another
  // user's (root's, 0644).
  const std::string src = base + "/source.jpg", theirs = base + "/theirs.jpg";
  WriteFile(src, build::MakeSampleJpeg());
  WriteFile(theirs, kOld);
  ASSERT_EQ(::chmod(src.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
  for (const std::string& dst : {denied, theirs}) {
    EXPECT_EQ(asNobody([&] {
                NeskClearErrInfo();
                if (tskExifJpgRotate(src.c_str(), dst.c_str(), 90)) return 1;
                NESK_ERR_INFO e;
                if (!NeskGetLastErrInfo(&e)) return 2;
                return std::string(e.message).find("permission denied") != std::string::npos ? 0 : 2;
              }),
              0)
        << dst;
    EXPECT_EQ(ReadFile(dst), kOld);
  }
  fs::remove_all(base);
}

// Without /proc (a chroot or container made without it) an unnamed
// temporary file could never be named: a new file and a replaced one are
// still written whole, through a named temporary file that does not stay.
TEST(OutputDestinationProc, WrittenWhereProcIsNotMounted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hide /proc";
  TempDir dir;
  const std::string fresh = dir.File("new.jpg"), old = dir.File("old.jpg");
  WriteFile(old, kOld);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // /proc goes from this child's own mount namespace only: made private
    // there first, so that unmounting it is not passed on to any other.
    if (::unshare(CLONE_NEWNS) != 0) _exit(3);
    if (::mount(nullptr, "/proc", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      if (::umount2("/proc", MNT_DETACH) != 0) _exit(3);
    } else if (errno != EINVAL) {  // EINVAL: /proc is not mounted here at all
      _exit(3);
    }
    if (::access("/proc/self", F_OK) == 0) _exit(3);
    const Bytes data = {'n', 'e', 'w'};
    for (const std::string& f : {fresh, old})
      if (!tskWriteFile(f.c_str(), data.data(), data.size())) _exit(1);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no private mounts here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a write failed";
  for (const std::string& f : {fresh, old}) EXPECT_EQ(SnapshotOf(f).bytes, (Bytes{'n', 'e', 'w'})) << f;
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"new.jpg", "old.jpg"}));
}

}  // namespace
}  // namespace tsk::test
