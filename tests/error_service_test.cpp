// The error service: the last report of a thread and the private
// temporary directory.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/errors.h"
#include "base/status.h"
#include "platform/exceptions.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"

namespace tsk::test {
namespace {

// Starts with a clear because earlier tests on this thread may have left a report. With none, the
// query returns 0 but still fills in a count of 0. Two reports then give a count of 2 and the
// details of the second.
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

// The caller passes just the code; detail and category come from it, as 2 and 8 for
// ERR_PATH_TOO_LONG against 0 and 1 for the others.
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

// A status from the core makes, at the export, the report the core used to
// make where it found the failure: the same code, message and OS error.
TEST(ErrorService, StatusReportsAsTheDirectReportDid) {
  Status inHandler;
  try {
    throw CFileException(CFileException::hardIO, EIO);
  } catch (const CFileException&) {
    // Has to be built inside the handler: the "code" row, made outside one, carries OS error 0.
    // The copy keeps EIO after the handler has ended.
    inHandler = Status::Error(ERR_FILE_IO);  // takes the handled exception's errno
  }
  // An empty message means the report must have none; nullptr means the text is not compared here,
  // as for "replace", which is checked after the loop. Success and quiet failure both report
  // nothing and differ only in the result.
  struct Case {
    const char* name;
    Status status;
    int result;
    unsigned reports;
    int code, osError;
    const char* message;
  } cases[] = {
      {"success", Status::Ok(), 1, 0, 0, 0, ""},
      {"quiet failure", Status::Quiet(), 0, 0, 0, 0, ""},
      {"code", Status::Error(ERR_MEMORY), 0, 1, ERR_MEMORY, 0, ""},
      {"code in a handler", inHandler, 0, 1, ERR_FILE_IO, EIO, ""},
      {"OS error", Status::OsError(ERR_FILE_IO, EWOULDBLOCK), 0, 1, ERR_FILE_IO, EWOULDBLOCK, ""},
      {"message", Status::Message("no output path", ERR_FILE_IO), 0, 1, ERR_FILE_IO, 0, "no output path"},
      {"replace", Status::Replace(ENOSPC), 0, 1, ERR_FILE_IO, ENOSPC, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    EXPECT_EQ(Report(c.status), c.result);
    EXPECT_EQ(errors.Count(), c.reports);
    if (!c.reports) continue;
    EXPECT_EQ(errors.LastCode(), c.code);
    EXPECT_EQ(NeskGetLastOsError(), c.osError);
    if (c.message) {
      EXPECT_EQ(errors.LastMessage(), c.message);
    }
  }
  // The replace report is word for word the direct one.
  ErrorCapture errors;
  ReportReplaceError(ENOSPC);
  const std::string direct = errors.LastMessage();
  // Drops the direct report, so the next message can only come from the status.
  errors.Reset();
  Report(Status::Replace(ENOSPC));
  EXPECT_EQ(errors.LastMessage(), direct);
  // Keeps the comparison above from passing on two empty texts.
  EXPECT_FALSE(direct.empty());
}

TEST(ErrorService, ReportsArePerThread) {
  NeskClearErrInfo();
  // Joined at once, so the other thread's report has certainly been made before this thread looks
  // for one.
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
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(dir.rfind(base.path() + "/tessark-", 0), 0u) << dir;
  EXPECT_EQ(dir.back(), '/');
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask drops the file type bits; the owner has full access and nobody else has any.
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
  // Without the trailing separator the path names the entry itself, which symlink below needs in
  // order to create a link there.
  dir.pop_back();
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  // Refusal also empties the buffer, so the path from the earlier success does not linger in it.
  EXPECT_EQ(NeskGetVarneoTempDir(buf), 0);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  // The link leads to a real directory, so a check that followed it would find one; the link
  // itself must be refused.
  ASSERT_EQ(symlink(base.path().c_str(), dir.c_str()), 0);
  EXPECT_EQ(NeskGetVarneoTempDir(buf), 0);
}

}  // namespace
}  // namespace tsk::test
