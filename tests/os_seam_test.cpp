// The environment, the clocks, the user database, the local time zone and
// the memory mapped for large buffers reach the library only through
// tsk::Env: an Env that fails one of them changes what the platform layer
// answers, and nothing bypasses it.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <ctime>
#include <functional>
#include <string>

#include "builder/jpeg_builder.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/file_stat.h"
#include "platform/localtime.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/orthik.h"

namespace tsk::test {
namespace {

TEST(OsSeam, EveryLookupIsTheEnvsAndFailsWithIt) {
  TempDir root;
  const std::string file = root.File("seen");
  WriteText(file, "x");
  ScopedEnvVar xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnvVar home("HOME", "relative");  // not absolute: the user database decides
  ScopedEnvVar tmp("TMPDIR", root.path());
  ScopedEnvVar tz("TZ", "Europe/Berlin");
  struct tm fields;
  FileIdentity id;
  bool settled;
  struct Case {
    const char* what;
    Op op;
    int n;  // the failing operation; -1: every one
    std::function<bool()> works;  // true when the call gives its normal answer
  } cases[] = {
      {"a variable read as unset", Op::kVariable, -1, [] { return TempBaseDir() == "/tmp"; }},
      {"the user database", Op::kClock, -1, [] { return UserConfigDir().empty(); }},
      {"the zone's rules", Op::kClock, -1, [&] { return MakeLocalTime(2023, 7, 1, 12, 0, 0) == -1; }},
      {"breaking a time", Op::kClock, -1, [&] { return !BreakLocalTime(0, &fields); }},
      {"the clock of a stat", Op::kClock, 0, [&] { return !StatFile(file, &id, &settled); }},
      {"the stat itself", Op::kStat, 0, [&] { return !StatFile(file, &id, &settled); }},
      {"making a private directory", Op::kMkdir, 0, [&] { return !EnsurePrivateDirectory(root.File("p1")); }},
      {"looking at it", Op::kStat, 0, [&] { return !EnsurePrivateDirectory(root.File("p2")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultEnv env;
    ScopedEnv scoped(&env);
    if (c.n < 0)
      env.FailAll(c.op, Fault::kFileError);
    else
      env.FailAt(c.op, c.n, Fault::kFileError);
    EXPECT_TRUE(c.works()) << "the failure did not change the answer";
    EXPECT_GE(env.Injected(), 1);
  }
  // And the same calls with the Env failing nothing give their normal answers.
  FaultEnv env;
  ScopedEnv scoped(&env);
  EXPECT_EQ(TempBaseDir(), root.path());
  EXPECT_EQ(MakeLocalTime(2023, 7, 1, 12, 0, 0), 1688205600);
  EXPECT_TRUE(StatFile(file, &id, &settled));
  EXPECT_TRUE(id.exists);
  EXPECT_EQ(id.size, 1u);
  EXPECT_TRUE(EnsurePrivateDirectory(root.File("p3")));
  EXPECT_EQ(env.Count(Op::kMkdir), 1);
  EXPECT_GT(env.Count(Op::kVariable), 0);
  EXPECT_GT(env.Count(Op::kClock), 0);
}

// A transform of a file of megabytes takes the buffer for the source and
// the one for the encoder's output from Env::MapMemory and gives both back.
// Without memory for the source it fails and writes nothing; without it for
// the encoder's output, TurboJPEG's own allocation takes its place and the
// result is the same.
TEST(OsSeam, LargeTransformBuffersAreMappedThroughTheEnv) {
  TempDir dir;
  const std::string src = dir.File("src.jpg");
  Bytes jpeg = build::EncodeTestImage(96, 64);
  // Application segments carried over byte for byte, so that the file (and
  // the room reserved for the result) outgrows the heap's share.
  Bytes padding;
  for (int i = 0; i < 40; ++i) {
    const Bytes seg = build::Segment(0xEF, Bytes(65000, uint8_t(i)));
    padding.insert(padding.end(), seg.begin(), seg.end());
  }
  jpeg.insert(jpeg.begin() + 2, padding.begin(), padding.end());
  ASSERT_GT(jpeg.size(), size_t(2) << 20);
  WriteFile(src, jpeg);

  Bytes plain;
  {
    FaultEnv env;
    ScopedEnv scoped(&env);
    ASSERT_EQ(OrthikRotate(src.c_str(), dir.File("plain.jpg").c_str(), 90), 1);
    EXPECT_EQ(env.Count(Op::kMap), 2) << "the source and the encoder's output";
    EXPECT_EQ(env.Unmapped(), 2);
    EXPECT_EQ(env.BytesMapped(), 0u);
    plain = ReadFile(dir.File("plain.jpg"));
  }
  int w = 0, h = 0, samp = 0, cs = 0;
  tjhandle tj = tjInitDecompress();
  ASSERT_EQ(tjDecompressHeader3(tj, plain.data(), plain.size(), &w, &h, &samp, &cs), 0);
  tjDestroy(tj);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 96);
  EXPECT_GT(plain.size(), padding.size());

  struct Case {
    const char* what;
    int failing;  // the mapping that fails
    bool transformed;
  } cases[] = {
      {"no memory for the source", 0, false},
      {"no memory for the encoder's output", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dst = dir.File("out.jpg");
    std::remove(dst.c_str());
    FaultEnv env;
    ScopedEnv scoped(&env);
    env.FailAt(Op::kMap, c.failing, Fault::kMemoryError);
    EXPECT_EQ(OrthikRotate(src.c_str(), dst.c_str(), 90), c.transformed ? 1 : 0);
    EXPECT_EQ(env.Injected(), 1);
    EXPECT_EQ(env.BytesMapped(), 0u) << "a mapping was not given back";
    if (c.transformed) {
      EXPECT_EQ(ReadFile(dst), plain);
    } else {
      EXPECT_FALSE(FileExists(dst));
    }
    EXPECT_EQ(ReadFile(src), jpeg);
  }
}

}  // namespace
}  // namespace tsk::test
