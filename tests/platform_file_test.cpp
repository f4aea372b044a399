// The platform file layer: exclusive access, create-or-truncate under the
// lock, the read buffer, seeks.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/cfile.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  return b;
}

// Each test's files, in a directory of its own.
class PlatformFile : public ::testing::Test {
 protected:
  // Writes Pattern(n) to the file name; its path.
  std::string PatternFile(const char* name, size_t n) {
    const std::string path = dir_.File(name);
    WriteFile(path, Pattern(n));
    return path;
  }
  TempDir dir_;
};

// Reads share a file; a read-write, create or exclusive read open holds it
// alone. A refused open says EWOULDBLOCK and leaves the bytes as they were.
TEST_F(PlatformFile, ReadersShareAHeldFileWritersHoldItAlone) {
  const std::string path = PatternFile("held.bin", 100);
  const unsigned kRead = CFile::modeRead, kReadWrite = CFile::modeReadWrite,
                 kCreate = CFile::modeCreate | CFile::modeWrite,
                 kExclusive = CFile::modeRead | CFile::shareExclusive;
  struct Case {
    unsigned holder, other;
    bool opens;
  } cases[] = {
      {kRead, kRead, true},           {kRead, kReadWrite, false},     {kRead, kCreate, false},
      {kRead, kExclusive, false},     {kReadWrite, kRead, false},     {kReadWrite, kReadWrite, false},
      {kReadWrite, kCreate, false},   {kExclusive, kRead, false},     {kExclusive, kExclusive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("holder " + std::to_string(c.holder) + ", other " + std::to_string(c.other));
    CFile holder;
    ASSERT_TRUE(holder.Open(path.c_str(), c.holder));
    CFile other;
    int err = 0;
    EXPECT_EQ(other.Open(path.c_str(), c.other, &err), c.opens);
    if (!c.opens) EXPECT_EQ(err, EWOULDBLOCK);
    EXPECT_EQ(ReadFile(path), Pattern(100));
  }
  CFile again;
  EXPECT_TRUE(again.Open(path.c_str(), CFile::modeReadWrite));
}

// The same between processes: a child holds the file open for reading, then
// for writing, while the parent tries.
TEST_F(PlatformFile, LocksHoldBetweenProcesses) {
  const std::string path = PatternFile("shared.bin", 64);
  for (unsigned childMode : {unsigned(CFile::modeRead), unsigned(CFile::modeReadWrite)}) {
    SCOPED_TRACE(childMode);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      CFile f;
      char c = f.Open(path.c_str(), childMode) ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(done[0], &c, 1);  // hold the file until the parent is done
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
      CFile f;
      EXPECT_EQ(f.Open(path.c_str(), CFile::modeRead), childMode == CFile::modeRead);
      f.Close();
      EXPECT_FALSE(f.Open(path.c_str(), CFile::modeReadWrite));
      EXPECT_FALSE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    }
    EXPECT_EQ(ReadFile(path), Pattern(64));
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  }
  CFile f;
  EXPECT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
}

TEST_F(PlatformFile, CreateTruncatesAndCreatesMissingFiles) {
  const std::string path = PatternFile("out.bin", 1000);
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    f.Write("abc", 3);
    f.Close();
  }
  EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b', 'c'}));
  std::string fresh = dir_.File("fresh.bin");
  CFile g;
  ASSERT_TRUE(g.Open(fresh.c_str(), CFile::modeCreate | CFile::modeWrite));
  g.Close();
  EXPECT_TRUE(ReadFile(fresh).empty());
}

TEST_F(PlatformFile, RefusesMissingFilesDirectoriesAndFifos) {
  std::string fifo = dir_.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {dir_.File("missing"), dir_.path(), fifo, std::string()}) {
    CFile f;
    EXPECT_FALSE(f.Open(p.c_str(), CFile::modeRead)) << p;
    EXPECT_FALSE(f.IsOpen());
  }
}

// Random small reads and seeks through the buffered file give exactly the
// file's bytes, including reads that straddle the buffer and the end.
TEST_F(PlatformFile, BufferedReadsMatchTheFile) {
  std::string path = dir_.File("data.bin");
  const Bytes data = Pattern(100000);
  WriteFile(path, data);
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
  std::mt19937 rng(42);
  for (int i = 0; i < 2000; ++i) {
    uint64_t pos = rng() % (data.size() + 10);
    unsigned n = (i % 50 == 0) ? 70000 : rng() % 40;
    f.Seek(static_cast<int64_t>(pos), CFile::begin);
    Bytes buf(n);
    unsigned got = f.Read(buf.data(), n);
    size_t expect = pos >= data.size() ? 0 : std::min<size_t>(n, data.size() - pos);
    ASSERT_EQ(got, expect) << "at " << pos;
    ASSERT_TRUE(std::equal(buf.begin(), buf.begin() + got, data.begin() + static_cast<long>(pos)));
    EXPECT_EQ(f.GetPosition(), pos + got);
  }
}

TEST_F(PlatformFile, WritesAreVisibleToLaterReads) {
  const std::string path = PatternFile("rw.bin", 5000);
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
  uint8_t b[4];
  ASSERT_EQ(f.Read(b, 4), 4u);  // fills the buffer
  f.Seek(2, CFile::begin);
  f.Write("\xAA\xBB", 2);
  f.Seek(0, CFile::begin);
  ASSERT_EQ(f.Read(b, 4), 4u);
  EXPECT_EQ(b[2], 0xAA);
  EXPECT_EQ(b[3], 0xBB);
  f.Close();
  Bytes after = ReadFile(path);
  Bytes expect = Pattern(5000);
  expect[2] = 0xAA;
  expect[3] = 0xBB;
  EXPECT_EQ(after, expect);
}

// The buffer keeps the head of the file while reads elsewhere come and go:
// every read, before and after writes to either part, gives the file's bytes.
TEST_F(PlatformFile, ReadsAroundTheHeadAndFarAwayStayExact) {
  std::string path = dir_.File("walk.bin");
  Bytes expect = Pattern(100000);
  WriteFile(path, expect);
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
  auto check = [&](uint64_t pos, unsigned n) {
    f.Seek(static_cast<int64_t>(pos), CFile::begin);
    Bytes got(n);
    ASSERT_EQ(f.Read(got.data(), n), n) << "at " << pos;
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expect.begin() + static_cast<long>(pos))) << "at " << pos;
  };
  // The walk of an image file: the head, a jump far past it, back again.
  for (uint64_t pos : {0u, 2u, 20u, 60000u, 60004u, 61000u, 20u, 12286u, 30000u, 4u, 99990u, 0u}) check(pos, 4);
  check(12280, 20);   // across the end of the first part read
  check(59990, 5000); // large, partly buffered
  // Writes into the head and into the far part are seen by the next reads.
  for (uint64_t pos : {10u, 60002u}) {
    f.Seek(static_cast<int64_t>(pos), CFile::begin);
    f.Write("\x11\x22\x33", 3);
    expect[pos] = 0x11;
    expect[pos + 1] = 0x22;
    expect[pos + 2] = 0x33;
    check(pos - 2, 8);
    check(8, 8);
    check(60000, 8);
  }
  f.Close();
  EXPECT_EQ(ReadFile(path), expect);
}

// Files opened one after the other, or at the same time, never see each
// other's bytes, although the read buffer of a closed file is reused.
TEST_F(PlatformFile, BuffersAreNeverSharedBetweenFiles) {
  std::string a = dir_.File("a.bin"), b = dir_.File("b.bin");
  WriteFile(a, Bytes(20000, 0xAA));
  WriteFile(b, Bytes(300, 0xBB));
  uint8_t got[8];
  for (int round = 0; round < 3; ++round) {
    CFile fa;
    ASSERT_TRUE(fa.Open(a.c_str(), CFile::modeRead));
    ASSERT_EQ(fa.Read(got, 8), 8u);
    EXPECT_EQ(got[7], 0xAA);
    fa.Close();
    CFile fb, fa2;
    ASSERT_TRUE(fb.Open(b.c_str(), CFile::modeRead));
    ASSERT_TRUE(fa2.Open(a.c_str(), CFile::modeRead));
    fb.Seek(296, CFile::begin);
    EXPECT_EQ(fb.Read(got, 8), 4u);  // only the file's own bytes, up to its end
    EXPECT_EQ(got[3], 0xBB);
    fa2.Seek(15000, CFile::begin);
    ASSERT_EQ(fa2.Read(got, 8), 8u);
    EXPECT_EQ(got[0], 0xAA);
    fb.Seek(1000, CFile::begin);
    EXPECT_EQ(fb.Read(got, 8), 0u);
  }
}

// The length is the file's size, grown by the handle's own writes; a seek
// from the end follows it.
TEST_F(PlatformFile, LengthFollowsWrites) {
  const std::string path = PatternFile("len.bin", 1000);
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeReadWrite));
  EXPECT_EQ(f.GetLength(), 1000u);
  f.Seek(998, CFile::begin);
  f.Write("abcd", 4);  // two bytes past the old end
  EXPECT_EQ(f.GetLength(), 1002u);
  EXPECT_EQ(f.Seek(-1, CFile::end), 1001u);
  uint8_t c = 0;
  ASSERT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'd');
  f.Seek(10, CFile::begin);
  f.Write("x", 1);  // inside: the length stays
  EXPECT_EQ(f.GetLength(), 1002u);
  f.Close();
  EXPECT_EQ(ReadFile(path).size(), 1002u);

  CFile g;
  ASSERT_TRUE(g.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
  EXPECT_EQ(g.GetLength(), 0u);  // truncated by the create
}

TEST_F(PlatformFile, SeekRules) {
  const std::string path = PatternFile("s.bin", 10);
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeRead));
  EXPECT_EQ(f.Seek(4, CFile::begin), 4u);
  EXPECT_EQ(f.Seek(-2, CFile::current), 2u);
  EXPECT_EQ(f.Seek(-1, CFile::end), 9u);
  EXPECT_EQ(f.Seek(100, CFile::begin), 100u);  // past the end is allowed; reads give 0
  uint8_t b;
  EXPECT_EQ(f.Read(&b, 1), 0u);
  EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
  f.Close();
  EXPECT_NO_THROW(f.Close());
  EXPECT_THROW(f.Read(&b, 1), CFileException);
}

}  // namespace
}  // namespace tsk::test
