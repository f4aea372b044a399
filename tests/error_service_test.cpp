// The error service: the last report of a thread and the private
// temporary directory.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/errors.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"

namespace tsk::test {
namespace {

TEST(ErrorService, KeepsTheLastReportAndCountsThem) {
  NeskClearErrInfo();
  NESK_ERR_INFO e;
  EXPECT_EQ(NeskGetLastErrInfo(&e), 0);
  EXPECT_EQ(e.count, 0u);
  tsk::ReportError(ERR_FILE_IO);
  tsk::ReportError("not a jpeg", ERR_NOT_JPEG);
  ASSERT_EQ(NeskGetLastErrInfo(&e), 1);
  EXPECT_EQ(e.count, 2u);
  EXPECT_EQ(e.code, ERR_NOT_JPEG);
  EXPECT_STREQ(e.message, "not a jpeg");
  EXPECT_EQ(e.hasMessage, 1);
  EXPECT_EQ(e.moduleId, 16001);
  EXPECT_EQ(e.severity, 1);
  NeskClearErrInfo();
  EXPECT_EQ(NeskGetLastErrInfo(&e), 0);
}

TEST(ErrorService, ReportArgumentsFollowTheCode) {
  struct Case { int code; int detail; int category; };
  for (Case c : {Case{ERR_FILE_IO, 0, 1}, Case{ERR_MEMORY, 0, 1}, Case{ERR_PATH_TOO_LONG, 2, 8}}) {
    ErrorCapture errors;
    tsk::ReportError(c.code);
    NESK_ERR_INFO e = errors.Last();
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.category, c.category);
    EXPECT_EQ(e.hasMessage, 0);
    EXPECT_EQ(errors.Count(), 1u);
  }
}

TEST(ErrorService, ReportsArePerThread) {
  NeskClearErrInfo();
  std::thread([] { tsk::ReportError(ERR_MEMORY); }).join();
  NESK_ERR_INFO e;
  EXPECT_EQ(NeskGetLastErrInfo(&e), 0);
}

TEST(ErrorService, TempDirIsPrivateAndEndsWithASeparator) {
  TempDir base;
  ScopedEnvVar env("TMPDIR", base.path());
  char buf[NESK_MAX_PATH];
  ASSERT_EQ(NeskGetVarneoTempDir(buf), 1);
  std::string dir = buf;
  EXPECT_EQ(dir.rfind(base.path() + "/tessark-", 0), 0u) << dir;
  EXPECT_EQ(dir.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(NeskGetVarneoTempDir(buf), 1);  // an existing private directory is reused
  EXPECT_EQ(dir, buf);
}

TEST(ErrorService, TempDirOpenToOthersOrNotADirectoryIsRefused) {
  TempDir base;
  ScopedEnvVar env("TMPDIR", base.path());
  char buf[NESK_MAX_PATH];
  ASSERT_EQ(NeskGetVarneoTempDir(buf), 1);
  std::string dir(buf);
  dir.pop_back();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  EXPECT_EQ(NeskGetVarneoTempDir(buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  ASSERT_EQ(symlink(base.path().c_str(), dir.c_str()), 0);
  EXPECT_EQ(NeskGetVarneoTempDir(buf), 0);
}

}  // namespace
}  // namespace tsk::test
