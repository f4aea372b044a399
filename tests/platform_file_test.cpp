// The platform file layer: exclusive access, create-or-truncate under the
// lock, the read buffer, seeks.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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

TEST(PlatformFile, SecondOpenOfAHeldFileFailsInAnyMode) {
  TempDir dir;
  std::string path = dir.File("held.bin");
  WriteFile(path, Pattern(100));
  CFile holder;
  ASSERT_TRUE(holder.Open(path.c_str(), CFile::modeRead));
  for (unsigned mode : {unsigned(CFile::modeRead), unsigned(CFile::modeReadWrite),
                        unsigned(CFile::modeCreate | CFile::modeWrite)}) {
    CFile other;
    int err = 0;
    EXPECT_FALSE(other.Open(path.c_str(), mode, &err)) << "mode " << mode;
    EXPECT_EQ(err, EWOULDBLOCK);
  }
  // The create-or-truncate attempt left the held file's bytes as they were.
  EXPECT_EQ(ReadFile(path), Pattern(100));
  holder.Close();
  CFile again;
  EXPECT_TRUE(again.Open(path.c_str(), CFile::modeReadWrite));
}

TEST(PlatformFile, ExclusiveAccessHoldsBetweenProcesses) {
  TempDir dir;
  std::string path = dir.File("shared.bin");
  WriteFile(path, Pattern(64));
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CFile f;
    char c = f.Open(path.c_str(), CFile::modeRead) ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);  // hold the file until the parent is done
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  {
    CFile f;
    EXPECT_FALSE(f.Open(path.c_str(), CFile::modeRead));
    EXPECT_FALSE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
  }
  EXPECT_EQ(ReadFile(path), Pattern(64));
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  CFile f;
  EXPECT_TRUE(f.Open(path.c_str(), CFile::modeRead));
}

TEST(PlatformFile, CreateTruncatesAndCreatesMissingFiles) {
  TempDir dir;
  std::string path = dir.File("out.bin");
  WriteFile(path, Pattern(1000));
  {
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite));
    f.Write("abc", 3);
    f.Close();
  }
  EXPECT_EQ(ReadFile(path), (Bytes{'a', 'b', 'c'}));
  std::string fresh = dir.File("fresh.bin");
  CFile g;
  ASSERT_TRUE(g.Open(fresh.c_str(), CFile::modeCreate | CFile::modeWrite));
  g.Close();
  EXPECT_TRUE(ReadFile(fresh).empty());
}

TEST(PlatformFile, RefusesMissingFilesDirectoriesAndFifos) {
  TempDir dir;
  std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {dir.File("missing"), dir.path(), fifo, std::string()}) {
    CFile f;
    EXPECT_FALSE(f.Open(p.c_str(), CFile::modeRead)) << p;
    EXPECT_FALSE(f.IsOpen());
  }
}

// Random small reads and seeks through the buffered file give exactly the
// file's bytes, including reads that straddle the buffer and the end.
TEST(PlatformFile, BufferedReadsMatchTheFile) {
  TempDir dir;
  std::string path = dir.File("data.bin");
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

TEST(PlatformFile, WritesAreVisibleToLaterReads) {
  TempDir dir;
  std::string path = dir.File("rw.bin");
  WriteFile(path, Pattern(5000));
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

TEST(PlatformFile, SeekRules) {
  TempDir dir;
  std::string path = dir.File("s.bin");
  WriteFile(path, Pattern(10));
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
