// Programs reading the same files at once: readers never block readers,
// and a file that another program reads is never changed under it.
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"

extern char** environ;

namespace tsk::test {
namespace {

// The host started with args, its stdout and stderr going to files in dir.
class HostRun {
 public:
  HostRun(const TempDir& dir, const std::string& name, const std::vector<std::string>& args)
      : out_(dir.File(name + ".out")), err_(dir.File(name + ".err")) {
    std::vector<std::string> argv = {TSK_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The exit status (-1 when it did not start or exit normally).
  int Wait() {
    if (pid_ < 0) return -1;
    int ws = 0;
    waitpid(pid_, &ws, 0);
    pid_ = -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  std::string Out() const { return ReadText(out_); }
  std::string Err() const { return ReadText(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
};

// Two hosts each read the same 2,000 files at once: every file reads in
// both, none reports a failure.
TEST(SharedReading, TwoProgramsReadTheSameFilesAtOnce) {
  TempDir dir;
  const std::string photos = dir.File("photos");
  ASSERT_EQ(mkdir(photos.c_str(), 0700), 0);
  build::TiffBuilder t;
  build::AddCameraFields(t, build::CameraFields{});
  t.Thumbnail(build::EncodeTestImage(8, 8));
  const Bytes jpeg = build::ExifJpeg(t.Build());
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) WriteFile(photos + "/p" + std::to_string(i) + ".jpg", jpeg);

  HostRun a(dir, "a", {"info", "--json", "-r", photos}), b(dir, "b", {"info", "--json", "-r", photos});
  const int statusA = a.Wait(), statusB = b.Wait();
  for (HostRun* r : {&a, &b}) {
    std::istringstream lines(r->Out());
    std::string line;
    int records = 0, failures = 0;
    while (std::getline(lines, line)) {
      nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      ++records;
      if (j.is_discarded() || j.contains("error") || j.value("exif", false) != true) ++failures;
    }
    EXPECT_EQ(records, kFiles);
    EXPECT_EQ(failures, 0) << r->Err().substr(0, 400);
  }
  EXPECT_EQ(statusA, 0);
  EXPECT_EQ(statusB, 0);
}

// Hiding the thumbnail of a file that another program has open for reading
// fails with "busy" and leaves every byte as it was; once the reader is
// gone the same command works.
TEST(SharedReading, HidingTheThumbnailOfAFileBeingReadIsRefused) {
  ExifFiles files;
  build::TiffBuilder t;
  t.ifd0().Ascii(271, "ACME Optical");
  t.Thumbnail(build::EncodeTestImage(16, 16));
  const std::string path = files.WriteTiff(t);
  const Bytes before = ReadFile(path);
  {
    Handle reader;  // this process reads the file while the host runs
    ASSERT_EQ(reader.Open(path), 1);
    HostRun hide(files.dir(), "hide", {"thumb", "--hide", path});
    EXPECT_EQ(hide.Wait(), 1);
    EXPECT_NE(hide.Err().find(path + ": error 4020: busy: held by another open"), std::string::npos) << hide.Err();
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(tskExifHasDCFThumb(reader.get()), 1);
  }
  HostRun hide(files.dir(), "hide", {"thumb", "--hide", path});
  EXPECT_EQ(hide.Wait(), 0) << hide.Err();
  EXPECT_NE(ReadFile(path), before);
}

}  // namespace
}  // namespace tsk::test
