// The environment, the clocks, the user database and the local time zone
// reach the library only through tsk::Env: an Env that fails one of them
// changes what the platform layer answers, and nothing bypasses it.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/file_stat.h"
#include "platform/localtime.h"
#include "support/fault_env.h"
#include "support/test_util.h"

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

}  // namespace
}  // namespace tsk::test
