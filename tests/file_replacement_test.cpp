// What replacing a file keeps and what it removes:
//   - a read-modify-write of one file (a transform in place) holds the file
//     from its read to its rename, so writers at the same time never lose
//     an update: each one that succeeds is in the result, the others fail
//     as busy;
//   - where temporary files need names (no O_TMPFILE), only a file that a
//     killed writer of ours provably left is removed; the user's files of
//     the same name shape stay, whatever their age;
//   - the replacement keeps the old file's extended attributes and its
//     access list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builder/sample.h"
#include "platform/atomic_file.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(ReadModifyWrite, ConcurrentInPlaceRotatesLoseNoTurn) {
  constexpr int kWriters = 20;
  TempDir dir;
  const std::string file = dir.File("photo.jpg");
  const Bytes original = build::MakeSampleJpeg();
  WriteFile(file, original);

  // Every writer waits at the pipe, so that all start their rotation at once.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int i = 0; i < kWriters; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)::read(go[0], &c, 1);
      if (tskExifJpgRotate(file.c_str(), file.c_str(), 90) == 1) _exit(0);
      // A writer that lost the race says so: busy, with its destination kept.
      _exit(NeskGetLastOsError() == EWOULDBLOCK || NeskGetLastOsError() == EBUSY ? 1 : 2);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // the end of the pipe starts them all
  int turned = 0, busy = 0;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2) << "a writer failed other than as busy";
    (WEXITSTATUS(status) == 0 ? turned : busy) += 1;
  }
  ASSERT_GT(turned, 0);

  // The same number of turns one after another gives the same bytes: the
  // transform is a function of its input alone.
  const std::string reference = dir.File("reference.jpg");
  WriteFile(reference, original);
  for (int i = 0; i < turned; ++i) ASSERT_EQ(tskExifJpgRotate(reference.c_str(), reference.c_str(), 90), 1);
  EXPECT_EQ(ReadFile(file), ReadFile(reference)) << turned << " writers succeeded, " << busy << " were busy";
  std::printf("  %d of %d writers turned the file, %d found it busy\n", turned, kWriters, busy);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"photo.jpg", "reference.jpg"}));
}

// Named temporary files: files of the user that look like ours are kept;
// the one a writer killed mid-write left is removed by the next write.
TEST(NamedTemporaries, OnlyProvablyOursAreRemoved) {
  TempDir dir;
  FaultEnv env;
  env.NoUnnamedFiles(true);
  ScopedEnv scoped(&env);
  const std::string dst = dir.File("out.bin");
  const Bytes mine = {'m', 'i', 'n', 'e'};
  const std::vector<std::string> users = {
      ".out.bin.tsk-abcdef", ".out.bin.tsk-000000", ".photo.jpg.tsk-Q1w2E3",
      ".out.bin.part-abcdef", ".out.bin.orthik-abcdef", ".out.bin.tmp-12-3",
  };
  for (const std::string& n : users) {
    WriteFile(dir.File(n), mine);
    // Old enough for any age rule: age proves nothing either.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(dir.File(n), old);
  }
  // One that does carry a marker, but under another name than its own (a
  // copy of a temporary file the user made): not provably ours either.
  const std::string copied = dir.File(".out.bin.tsk-cOpIed");
  WriteFile(copied, mine);
  if (::setxattr(copied.c_str(), kTemporaryMarker, ".out.bin.tsk-zzzzzz", 19, 0) != 0)
    GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);

  // A writer killed in the middle of writing leaves its named file.
  const Bytes big(1 << 20, 0x5a);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    env.ExitAfterBytesWritten(4096);
    ReplaceFileContents(dst, big.data(), big.size());
    _exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::set<std::string> left = Names(dir.path());
  for (const std::string& n : users) left.erase(n);
  left.erase(".out.bin.tsk-cOpIed");
  ASSERT_EQ(left.size(), 1u) << "the killed writer left no temporary file";
  EXPECT_FALSE(FileExists(dst));

  ASSERT_EQ(ReplaceFileContents(dst, big.data(), big.size()), 0);
  EXPECT_EQ(ReadFile(dst), big);
  std::set<std::string> want(users.begin(), users.end());
  want.insert(".out.bin.tsk-cOpIed");
  want.insert("out.bin");
  EXPECT_EQ(Names(dir.path()), want) << "the killed writer's file must go, and nothing else";
  for (const std::string& n : users) EXPECT_EQ(ReadFile(dir.File(n)), mine) << n;
  char value[64];
  EXPECT_LT(::getxattr(dst.c_str(), kTemporaryMarker, value, sizeof value), 0) << "the result keeps the marker";
}

// An access list of the file's owner, one more user with read access and a
// mask of read only, as the system stores it (version 2, then entries of
// tag, permissions, id).
std::string AccessList(uint32_t otherUser) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  const Entry entries[] = {
      {0x01, 6, 0xffffffffu},  // owner: read and write
      {0x02, 4, otherUser},    // one more user: read
      {0x04, 4, 0xffffffffu},  // owning group: read
      {0x10, 4, 0xffffffffu},  // mask: read
      {0x20, 0, 0xffffffffu},  // others: nothing
  };
  std::string s(4, '\0');
  const uint32_t version = 2;
  std::memcpy(s.data(), &version, 4);
  s.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return s;
}

std::map<std::string, std::string> Attributes(const std::string& path) {
  std::map<std::string, std::string> out;
  char names[4096];
  const ssize_t n = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t v = ::getxattr(path.c_str(), names + at, value, sizeof value);
    if (v >= 0) out[names + at] = std::string(value, static_cast<size_t>(v));
  }
  return out;
}

TEST(Replacement, KeepsExtendedAttributesAndAccessList) {
  TempDir dir;
  const std::string src = dir.File("source.jpg");
  WriteFile(src, build::MakeSampleJpeg());
  const std::map<std::string, std::string> given = {
      {"user.xdg.tags", "holiday,beach"},
      {"user.baloo.rating", "8"},
      {"user.binary", std::string("\0\1\2\377", 4)},
  };
  struct Write {
    const char* name;
    std::function<int(const std::string& dst)> run;
  };
  const std::vector<Write> writes = {
      {"rotate in place", [&](const std::string& d) { return tskExifJpgRotate(d.c_str(), d.c_str(), 90); }},
      {"flip over another file", [&](const std::string& d) { return tskExifJpgFlip(src.c_str(), d.c_str(), 0); }},
      {"written file over an old one", [&](const std::string& d) { return tskWriteFile(d.c_str(), "new", 3); }},
  };
  for (const Write& w : writes) {
    SCOPED_TRACE(w.name);
    const std::string dst = dir.File("photo.jpg");
    WriteFile(dst, ReadFile(src));
    ASSERT_EQ(::chmod(dst.c_str(), 0640), 0);
    for (const auto& [name, value] : given)
      if (::setxattr(dst.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    const std::string acl = AccessList(65534);
    const bool withAcl = ::setxattr(dst.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::map<std::string, std::string> before = Attributes(dst);
    struct stat old;
    ASSERT_EQ(::stat(dst.c_str(), &old), 0);

    ASSERT_EQ(w.run(dst), 1);
    struct stat now;
    ASSERT_EQ(::stat(dst.c_str(), &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino) << "not replaced";
    EXPECT_EQ(Attributes(dst), before);
    EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
    if (withAcl) EXPECT_EQ(Attributes(dst).count("system.posix_acl_access"), 1u);
    std::remove(dst.c_str());
  }
}

}  // namespace
}  // namespace tsk::test
