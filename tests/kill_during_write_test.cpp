// A process killed (SIGKILL) at any moment while it writes an output leaves
// the destination absent, as it was, or complete, and no temporary file:
// 300 kills at random moments during the rotation of a 24-megapixel file,
// and 300 during writes of the 35 mm factor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "builder/sample.h"
#include "support/test_util.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

namespace fs = std::filesystem;
// Under the sanitizers a 24-megapixel rotation is several times slower and
// what they look for (memory and thread faults) shows in far fewer runs, so
// those builds kill fewer times and the plain build keeps the full count.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKills = 40;
#else
constexpr int kKills = 300;
#endif

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Runs work in a child process and kills it after delay; returns true when
// the child was killed before it finished.
template <class Work>
bool KillAfter(std::chrono::microseconds delay, Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  std::this_thread::sleep_for(delay);
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status);
}

TEST(KillDuringWrite, RotateOf24MegapixelsLeavesOldOrCompleteDestination) {
  TempDir dir;
  build::SampleOptions o;
  o.width = 6000;
  o.height = 4000;
  const std::string src = dir.File("source.jpg"), dst = dir.File("rotated.jpg");
  const Bytes source = build::MakeSampleJpeg(o);
  WriteFile(src, source);
  const Bytes old = {'o', 'l', 'd'};

  // The complete result, and how long one rotation takes: the fastest of
  // three, as the first runs on cold caches and a shared machine slows some.
  auto took = std::chrono::microseconds::max();
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), 90), 1);
    took = std::min(took, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
  }
  const Bytes complete = ReadFile(dst);

  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int64_t> when(0, took.count() * 12 / 10);
  int killed = 0, absent = 0, kept = 0, whole = 0;
  for (int i = 0; i < kKills; ++i) {
    // Half the runs write a new destination, half replace an old one.
    const bool existing = i % 2 == 1;
    if (existing)
      WriteFile(dst, old);
    else
      fs::remove(dst);
    killed += KillAfter(std::chrono::microseconds(when(rng)), [&] { tskExifJpgRotate(src.c_str(), dst.c_str(), 90); });
    std::set<std::string> names = Names(dir.path());
    names.erase(".rotated.jpg.tsk-000000");  // named for the rename only; see below
    ASSERT_EQ(names.count("source.jpg"), 1u);
    ASSERT_LE(names.size(), 2u) << "a temporary file was left after kill " << i;
    if (!FileExists(dst)) {
      ASSERT_FALSE(existing) << "an existing destination was lost";
      ++absent;
      continue;
    }
    const Bytes now = ReadFile(dst);
    if (now == complete) {
      ++whole;
    } else {
      ASSERT_TRUE(existing && now == old) << "the destination is neither old nor complete after kill " << i;
      ++kept;
    }
  }
  // A name a killed writer left between naming and rename is gone after the
  // next rotation.
  WriteFile(dst, old);
  ASSERT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), 90), 1);
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"rotated.jpg", "source.jpg"}));
  EXPECT_EQ(ReadFile(src), source);
  std::printf("  %d of %d runs killed mid-way: %d absent, %d old, %d complete\n", killed, kKills, absent, kept, whole);
  // Enough kills land inside the rotation for the test to mean something,
  // however the machine's load stretches or shrinks a child's run.
  EXPECT_GT(killed, kKills / 3) << "too few kills landed during the rotation";
}

TEST(KillDuringWrite, FactorWritesLeaveOldOrNewProfile) {
  TempDir dir;
  const std::string config = dir.File("config");
  fs::create_directories(config);
  ScopedEnvVar xdg("XDG_CONFIG_HOME", config);
  const std::string profile = config + "/varneo32.ini";
  const std::string before = "; mine\n[Tessark]\nE35mmConvertFactor=1.60\n[Other]\nKeep=me\n";
  auto with = [&](const char* v) {
    std::string t = before;
    t.replace(t.find("1.60"), 4, v);
    return t;
  };
  const std::set<std::string> allowed = {before, with("4.80"), with("2.50")};

  std::mt19937 rng(1223);
  std::uniform_int_distribution<int> when(0, 3000);
  int killed = 0, named = 0;
  for (int i = 0; i < kKills; ++i) {
    WriteText(profile, before);
    killed += KillAfter(std::chrono::microseconds(when(rng)), [] {
      for (int k = 0; k < 1000; ++k) tskSetE35mmConvertFactor(k % 2 ? 2.5 : 4.8);
    });
    ASSERT_EQ(allowed.count(ReadText(profile)), 1u) << "a torn profile after kill " << i << ":\n" << ReadText(profile);
    // A writer killed between naming its new file and the rename over the
    // profile (two calls) leaves that name; the next write removes it.
    const std::set<std::string> names = Names(config);
    if (names.size() > 1) {
      ++named;
      ASSERT_EQ(names, (std::set<std::string>{".varneo32.ini.tsk-000000", "varneo32.ini"})) << "after kill " << i;
      // A value no run stores, so that the profile is really written (a
      // value already stored writes nothing).
      tskSetE35mmConvertFactor(7.25);
    }
    ASSERT_EQ(Names(config), std::set<std::string>{"varneo32.ini"}) << "left behind after kill " << i;
  }
  EXPECT_EQ(killed, kKills);
  std::printf("  %d of %d kills fell between naming and rename\n", named, kKills);
}

}  // namespace
}  // namespace tsk::test
