// The user-wide factor in the profile file of the user's configuration
// directory. Every test runs with its own configuration and temporary
// directory, never the real user's.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "focal/convert_factor.h"
#include "base/errors.h"
#include "platform/cfile.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/tessark.h"

namespace {

using tsk::test::Bytes;
using tsk::test::ErrorCapture;
using tsk::test::Fault;
using tsk::test::FaultEnv;
using tsk::test::Op;
using tsk::test::ScopedEnv;
using tsk::test::ScopedEnvVar;
using tsk::test::TempDir;
using tsk::test::WriteText;
using tsk::test::ReadText;

class FactorTest : public ::testing::Test {
 protected:
  std::string ProfilePath() const { return config_ + "/varneo32.ini"; }
  void StoreProfile(const std::string& text) {
    std::filesystem::create_directories(config_);
    WriteText(ProfilePath(), text);
  }

  // Calls the getter until a call no longer reads the profile file: the
  // file has stood unchanged long enough for its value to be kept. Returns
  // that value; fails the test when it never is kept.
  static double ReadUntilKept() {
    for (int i = 0; i < 500; ++i) {  // 5 s; a file system that keeps whole seconds takes 3
      const double factor = tskGetE35mmConvertFactor();
      const uint64_t reads = tsk::ConvertFactorFileReads();
      if (tskGetE35mmConvertFactor() == factor && tsk::ConvertFactorFileReads() == reads) return factor;
      usleep(10 * 1000);
    }
    ADD_FAILURE() << "the profile's value is never kept";
    return 0;
  }

  TempDir root_;
  std::string config_ = root_.File("config");
  ScopedEnvVar xdg_{"XDG_CONFIG_HOME", config_.c_str()};
  ScopedEnvVar tmp_{"TMPDIR", root_.File("tmp").c_str()};
};

TEST_F(FactorTest, ProfileNameIsInTheUserConfigurationDirectory) {
  ErrorCapture errors;
  CString name;
  EXPECT_EQ(tskGetTessarkProfileName(name), 1);
  EXPECT_EQ(name, ProfilePath());

  // Without an absolute XDG_CONFIG_HOME the directory is $HOME/.config.
  std::string home = root_.File("home");
  ScopedEnvVar h("HOME", home.c_str());
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    ScopedEnvVar x("XDG_CONFIG_HOME", xdg);
    EXPECT_EQ(tskGetTessarkProfileName(name), 1);
    EXPECT_EQ(name, home + "/.config/varneo32.ini");
  }
  EXPECT_EQ(errors.Count(), 0u);
}

TEST_F(FactorTest, NoProfileGivesTheDefaultSilently) {
  ErrorCapture errors;
  EXPECT_EQ(tskGetE35mmConvertFactor(), 5.5);
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_FALSE(tsk::test::FileExists(config_));
}

TEST_F(FactorTest, ReadsTheStoredFactorWhenItIsAboveZero) {
  struct Case {
    const char* stored;  // null: section without the key
    double expected;
  } cases[] = {
      {"1.6", 1.6},     {" 2.5mm", 2.5},  {"\"1.5\"", 1.5}, {"1e1", 10.0},  {".5", 0.5},
      {"3.", 3.0},      {"+4.25", 4.25},  {"0", 5.5},       {"0.00", 5.5},  {"-2", 5.5},
      {"abc", 5.5},     {"", 5.5},        {"0x10", 5.5},    {"inf", 5.5},   {"nan", 5.5},
      {"1e999", 5.5},   {"1,6", 1.0},     {nullptr, 5.5},
  };
  ErrorCapture errors;
  for (const Case& c : cases) {
    std::string text = "[Tessark]\n";
    if (c.stored) text += std::string("E35mmConvertFactor=") + c.stored + "\n";
    StoreProfile(text);
    EXPECT_EQ(tskGetE35mmConvertFactor(), c.expected) << (c.stored ? c.stored : "(missing)");
  }
  StoreProfile("[Other]\nE35mmConvertFactor=1.6\n");
  EXPECT_EQ(tskGetE35mmConvertFactor(), 5.5);
  EXPECT_EQ(errors.Count(), 0u);
}

TEST_F(FactorTest, SetStoresTwoDecimalsAndCreatesThePrivateDirectory) {
  struct Case {
    double factor;
    const char* stored;
    double readBack;
  } cases[] = {
      {4.8, "4.80", 4.8},   {1.6, "1.60", 1.6},   {0.004, "0.00", 5.5},  {0.005, "0.01", 0.01},
      {2.675, "2.67", 2.67}, {0, "0.00", 5.5},    {-3, "-3.00", 5.5},    {1e20, "100000000000000000000.00", 1e20},
      {NAN, "nan", 5.5},
  };
  ErrorCapture errors;
  for (const Case& c : cases) {
    tskSetE35mmConvertFactor(c.factor);
    EXPECT_EQ(ReadText(ProfilePath()), std::string("[Tessark]\nE35mmConvertFactor=") + c.stored + "\n")
        << c.factor;
    EXPECT_EQ(tskGetE35mmConvertFactor(), c.readBack) << c.factor;
  }
  struct stat st;
  ASSERT_EQ(stat(config_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(errors.Count(), 0u);
}

TEST_F(FactorTest, SetKeepsTheRestOfTheProfile) {
  const std::string before =
      "; Varneo programs share this file\n"
      "\n"
      "[Viewer]\n"
      "  Zoom   =  150   \n"
      "\tLast File=\t/home/me/a.jpg\n"
      "\n"
      "[ tessark ]   ; ours\n"
      "# the factor follows\n"
      "  e35mmconvertfactor   =   1.6    \n"
      "Unrelated = kept\n"
      "\n"
      "[Printer]\n"
      "Paper=A4";
  StoreProfile(before);
  tskSetE35mmConvertFactor(4.8);
  std::string expected = before;
  expected.replace(expected.find("1.6"), 3, "4.80");
  EXPECT_EQ(ReadText(ProfilePath()), expected);
  EXPECT_EQ(tskGetE35mmConvertFactor(), 4.8);

  // A profile without the section gains it at the end; nothing else moves.
  const std::string other = "; mine\r\n[Viewer]\r\nZoom=150\r\n";
  StoreProfile(other);
  tskSetE35mmConvertFactor(1.5);
  EXPECT_EQ(ReadText(ProfilePath()), other + "\r\n[Tessark]\r\nE35mmConvertFactor=1.50\r\n");
  EXPECT_EQ(std::filesystem::directory_iterator(config_)->path().filename(), "varneo32.ini");
}

// Whatever locale the host has set, the profile holds '.' decimals and reads
// them back.
TEST_F(FactorTest, DecimalPointDoesNotFollowTheHostLocale) {
  std::string locales = root_.File("locales");
  std::filesystem::create_directories(locales);
  std::string cmd = "localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
  ScopedEnvVar locpath("LOCPATH", locales.c_str());
  std::string saved = setlocale(LC_ALL, nullptr);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.2f", 4.8);
  EXPECT_STREQ(probe, "4,80");  // the locale is in effect

  tskSetE35mmConvertFactor(4.8);
  std::string stored = ReadText(ProfilePath());
  double readBack = tskGetE35mmConvertFactor();
  StoreProfile("[Tessark]\nE35mmConvertFactor=1.75\n");
  double dotted = tskGetE35mmConvertFactor();
  setlocale(LC_ALL, saved.c_str());

  EXPECT_EQ(stored, "[Tessark]\nE35mmConvertFactor=4.80\n");
  EXPECT_EQ(readBack, 4.8);
  EXPECT_EQ(dotted, 1.75);
}

TEST_F(FactorTest, ProfileNameLongerThan260IsReportedOnceReadButNotWritten) {
  // The name is the directory plus "/varneo32.ini" (13 characters).
  auto dirOfLength = [&](size_t n) {
    std::string d = root_.File("");
    d += std::string(n - d.size(), 'd');
    return d;
  };
  {
    std::string dir = dirOfLength(260 - 13);
    ScopedEnvVar x("XDG_CONFIG_HOME", dir.c_str());
    ErrorCapture errors;
    CString name;
    EXPECT_EQ(tskGetTessarkProfileName(name), 1);
    EXPECT_EQ(name.GetLength(), 260);
    EXPECT_EQ(errors.Count(), 0u);
  }
  std::string dir = dirOfLength(261 - 13);
  ScopedEnvVar x("XDG_CONFIG_HOME", dir.c_str());
  ErrorCapture errors;
  CString name;
  EXPECT_EQ(tskGetTessarkProfileName(name), 0);
  EXPECT_EQ(name, dir + "/varneo32.ini");
  NESK_ERR_INFO e = errors.Last();
  EXPECT_EQ(e.count, 1u);
  EXPECT_EQ(e.code, ERR_PATH_TOO_LONG);
  EXPECT_EQ(e.hasMessage, 0);
  EXPECT_EQ(e.detail, 2);
  EXPECT_EQ(e.moduleId, ERR_MODULE_ID);
  EXPECT_EQ(e.severity, 1);
  EXPECT_EQ(e.category, 8);

  // The setter reports it once and stores nothing: no file, and no
  // directory made for it.
  errors.Reset();
  tskSetE35mmConvertFactor(2.5);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_FALSE(std::filesystem::exists(dir));
  // The getter reports it once and still reads the long name.
  std::filesystem::create_directories(dir);
  WriteText(dir + "/varneo32.ini", "[Tessark]\nE35mmConvertFactor=2.50\n");
  errors.Reset();
  EXPECT_EQ(tskGetE35mmConvertFactor(), 2.5);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), ERR_PATH_TOO_LONG);
}

// The value read is kept while the profile stays as it was: calls that find
// it unchanged do not open it. A value that could not be read is not kept.
TEST_F(FactorTest, UnchangedProfileIsNotReadAgain) {
  // Another configuration directory whose profile is written first, so that
  // it has stood unchanged at least as long as ours once ours is kept; and
  // one whose profile name is too long.
  const std::string other = root_.File("other");
  std::filesystem::create_directories(other);
  WriteText(other + "/varneo32.ini", "[Tessark]\nE35mmConvertFactor=2.5\n");
  std::string longDir = root_.File("");
  longDir += std::string(261 - 13 - longDir.size(), 'd');
  std::filesystem::create_directories(longDir);
  WriteText(longDir + "/varneo32.ini", "[Tessark]\nE35mmConvertFactor=3.5\n");
  StoreProfile("[Tessark]\nE35mmConvertFactor=1.6\n");
  ErrorCapture errors;
  ASSERT_EQ(ReadUntilKept(), 1.6);

  uint64_t reads = tsk::ConvertFactorFileReads();
  for (int i = 0; i < 100; ++i) ASSERT_EQ(tskGetE35mmConvertFactor(), 1.6);
  EXPECT_EQ(tsk::ConvertFactorFileReads(), reads);

  // A test's Env sees the look at the file like the read: the value stays
  // kept while its stat shows the file unchanged, and a stat that fails
  // makes a read, whose failure is seen.
  {
    FaultEnv env;
    ScopedEnv scoped(&env);
    EXPECT_EQ(tskGetE35mmConvertFactor(), 1.6);
    EXPECT_EQ(env.Count(Op::kStat), 1);
    EXPECT_EQ(env.Count(Op::kOpen), 0);
    env.FailAll(Op::kStat, Fault::kFileError);
    env.FailAll(Op::kOpen, Fault::kFileError);
    EXPECT_EQ(tskGetE35mmConvertFactor(), 5.5);
    EXPECT_EQ(env.Count(Op::kOpen), 1);
    env.Clear();
    EXPECT_EQ(tskGetE35mmConvertFactor(), 1.6);
  }
  reads = tsk::ConvertFactorFileReads();
  EXPECT_EQ(tskGetE35mmConvertFactor(), 1.6);
  EXPECT_EQ(tsk::ConvertFactorFileReads(), reads);

  // A profile that another open holds (a writer at work) is read all the
  // same: writers replace it whole, so a read takes no lock. Its value is
  // then kept.
  {
    ScopedEnvVar x("XDG_CONFIG_HOME", other.c_str());
    CFile held;
    ASSERT_TRUE(held.Open((other + "/varneo32.ini").c_str(), CFile::modeReadWrite));  // a writer
    EXPECT_EQ(tskGetE35mmConvertFactor(), 2.5);
    EXPECT_EQ(tskGetE35mmConvertFactor(), 2.5);
    EXPECT_EQ(tsk::ConvertFactorFileReads(), reads + 1);
    held.Close();
    EXPECT_EQ(tskGetE35mmConvertFactor(), 2.5);
    EXPECT_EQ(tsk::ConvertFactorFileReads(), reads + 1);
  }
  reads = tsk::ConvertFactorFileReads() - 3;

  // An over-long name is reported on every call, kept value or not.
  {
    ScopedEnvVar x("XDG_CONFIG_HOME", longDir.c_str());
    EXPECT_EQ(tskGetE35mmConvertFactor(), 3.5);
    EXPECT_EQ(tskGetE35mmConvertFactor(), 3.5);
    EXPECT_EQ(tsk::ConvertFactorFileReads(), reads + 4);
    EXPECT_EQ(errors.Count(), 2u);
    EXPECT_EQ(errors.LastCode(), ERR_PATH_TOO_LONG);
  }
  EXPECT_EQ(tskGetE35mmConvertFactor(), 1.6);
}

// Every change made to the profile by other programs shows on the next call,
// also one that keeps the file's size, or its size and times.
TEST_F(FactorTest, ChangedProfileIsSeenOnTheNextCall) {
  auto stored = [](const char* value) { return std::string("[Tessark]\nE35mmConvertFactor=") + value + "\n"; };
  const std::string path = ProfilePath();
  // Puts the times of the file before the change back on it.
  auto sameTimes = [&](const std::function<void()>& change) {
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    change();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    double expected;
  } steps[] = {
      {"rewritten in place, same size", [&] { WriteText(path, stored("2.50")); }, 2.5},
      {"rewritten, another size", [&] { WriteText(path, stored("3.125")); }, 3.125},
      {"rewritten in place, same size and times",
       [&] { sameTimes([&] { WriteText(path, stored("3.750")); }); }, 3.75},
      {"replaced, same size and times",
       [&] {
         sameTimes([&] {
           WriteText(path + ".new", stored("4.250"));
           ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         });
       },
       4.25},
      {"removed", [&] { ASSERT_EQ(std::remove(path.c_str()), 0); }, 5.5},
      {"created", [&] { WriteText(path, stored("1.5")); }, 1.5},
  };

  // A change at once after the write before, which file times may not tell
  // apart.
  StoreProfile(stored("1.60"));
  EXPECT_EQ(tskGetE35mmConvertFactor(), 1.6);
  WriteText(path, stored("1.70"));
  EXPECT_EQ(tskGetE35mmConvertFactor(), 1.7);

  double kept = 1.7;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_EQ(ReadUntilKept(), kept);
    step.change();
    EXPECT_EQ(tskGetE35mmConvertFactor(), step.expected);
    kept = step.expected;
  }

  // Setting the factor is seen at once, also when the kept value is the
  // one set.
  ASSERT_EQ(ReadUntilKept(), 1.5);
  tskSetE35mmConvertFactor(2.25);
  EXPECT_EQ(tskGetE35mmConvertFactor(), 2.25);
}

}  // namespace
