// Data safety: the library changes no byte it was not asked to change.
//   - The thumbnail switch rewrites the two bytes of one tag field, the
//     first entry of IFD1 that carries the old tag, in the file's byte
//     order, whatever else the file holds.
//   - A transform or a profile write killed in the middle of writing leaves
//     the destination as it was (absent, or its old bytes) or complete.
//   - Two processes that switch the same image at the same time never both
//     write it: the one that finds it held fails, and the file holds the
//     old or the new bytes at every moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

using build::Order;
using build::TiffBuilder;

// Runs fn in a child process and returns its exit status, or 128 + the
// signal that ended it.
int InChild(const std::function<int()>& fn) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Offset of the TIFF header in a file built as SOI + Exif APP1 + ...
constexpr size_t kTiffAt = 2 + 4 + 6;

// The bytes of tag in the file's byte order.
Bytes TagBytes(Order o, uint16_t tag) {
  return o == Order::kLittle ? Bytes{uint8_t(tag), uint8_t(tag >> 8)} : Bytes{uint8_t(tag >> 8), uint8_t(tag)};
}

// Files whose IFD1 is laid out in a way the switch must get exactly right.
struct SwitchShape {
  const char* name;
  std::function<void(TiffBuilder&)> ifd1;  // the entries of IFD1, in order
  int hideAt;  // index of the IFD1 entry hiding rewrites, -1 for none
  int showAt;  // index of the entry showing then rewrites, -1 for none
};

const SwitchShape kSwitchShapes[] = {
    {"pointer after other entries",
     [](TiffBuilder& t) { t.ifd1().Short(259, 6).Long(513, 0).Long(514, 0).Short(296, 2); }, 1, 1},
    {"two pointer tags", [](TiffBuilder& t) { t.ifd1().Long(513, 0).Long(513, 0).Long(514, 0); }, 0, 0},
    {"hidden tag before the pointer", [](TiffBuilder& t) { t.ifd1().Long(10, 0).Long(513, 0).Long(514, 0); }, 1, 0},
    {"already hidden", [](TiffBuilder& t) { t.ifd1().Long(10, 0).Long(514, 0); }, -1, 0},
    {"IFD1 without a pointer", [](TiffBuilder& t) { t.ifd1().Short(259, 6); }, -1, -1},
    {"no IFD1", [](TiffBuilder&) {}, -1, -1},
};

// Hide, then show: each changes exactly the tag field it should, from the
// old tag to the new one in the file's byte order, and nothing else.
TEST(DataSafety, ThumbnailSwitchRewritesOnlyOneTagField) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (const SwitchShape& shape : kSwitchShapes) {
      SCOPED_TRACE(testing::Message() << OrderName(order) << ", " << shape.name);
      TiffBuilder t(order);
      build::AddCameraFields(t, build::CameraFields());
      shape.ifd1(t);
      build::TiffLayout layout;
      const Bytes original = build::ExifJpeg(t.Build(&layout));
      ExifFiles files;
      const std::string path = files.Write(original);
      auto field = [&](int entry) { return kTiffAt + layout.ifd1 + 2 + 12 * static_cast<size_t>(entry); };

      const struct {
        const char* name;
        int enable;
        int entry;     // the IFD1 entry rewritten, -1 for none
        uint16_t tag;  // the tag it then holds
      } steps[] = {{"hiding", 0, shape.hideAt, 10}, {"showing", 1, shape.showAt, 513}};
      Bytes expect = original;
      for (const auto& step : steps) {
        FaultEnv env;
        {
          ScopedEnv scoped(&env);
          ASSERT_EQ(tskEnableDCFThumb(path.c_str(), step.enable), 1) << step.name;
        }
        if (step.entry >= 0) {
          const Bytes tag = TagBytes(order, step.tag);
          std::copy(tag.begin(), tag.end(), expect.begin() + static_cast<long>(field(step.entry)));
        }
        EXPECT_EQ(ReadFile(path), expect) << step.name;
        EXPECT_EQ(env.Count(Op::kWrite), step.entry >= 0 ? 1 : 0) << step.name;
      }
    }
  }
}

// What a destination may hold after an interrupted write: nothing (or its
// old bytes, when it existed), or the whole result.
void ExpectOldOrWhole(const std::string& path, const std::optional<Bytes>& old, const Bytes& whole, int status) {
  if (!FileExists(path)) {
    EXPECT_FALSE(old) << "an existing destination was removed (status " << status << ")";
    return;
  }
  const Bytes now = ReadFile(path);
  EXPECT_TRUE(now == whole || (old && now == *old))
      << "a partial destination of " << now.size() << " bytes, whole " << whole.size() << " (status " << status << ")";
}

// The exit status of a process killed in the middle of its writes.
constexpr int kKilled = 41;

// Runs write in a child process that exits with kKilled once n bytes are
// written; the child's exit status.
int KilledAfter(uint64_t n, const std::function<int()>& write) {
  return InChild([&] {
    FaultEnv env;
    env.ExitAfterBytesWritten(n, kKilled);
    ScopedEnv scoped(&env);
    return write();
  });
}

// Points at which the writer dies: before the first byte, inside and at the
// end of the first write, and past it.
std::vector<uint64_t> KillPoints(uint64_t size, std::initializer_list<uint64_t> extra) {
  std::vector<uint64_t> points = {0, 1, 512, size / 3, size / 2, size - 1, size};
  points.insert(points.end(), extra);
  return points;
}

// The process dies in the middle of the transform's write, through the
// platform seam: the destination is never left holding part of the result.
// The switch of the result's thumbnail writes two bytes in one write call,
// which a killed process cannot leave half done; the points skip the one
// byte inside it.
TEST(DataSafety, TransformKilledMidWriteLeavesNoPartialDestination) {
  TempDir dir;
  const std::string source = dir.File("source.jpg");
  const std::string dest = dir.File("turned.jpg");
  build::SampleOptions o;
  o.width = 256;
  o.height = 192;
  const Bytes image = build::MakeSampleJpeg(o);
  WriteFile(source, image);
  ASSERT_EQ(tskExifJpgRotate(source.c_str(), dest.c_str(), 90), 1);
  const Bytes whole = ReadFile(dest);
  ASSERT_GT(whole.size(), 4096u);

  const Bytes oldBytes = {'o', 'l', 'd'};
  int killed = 0, finished = 0;
  for (bool existed : {false, true}) {
    for (uint64_t n : KillPoints(whole.size(), {whole.size() + 2, whole.size() + 100000})) {
      SCOPED_TRACE(testing::Message() << (existed ? "existing" : "new") << " destination, killed after " << n << " bytes");
      std::remove(dest.c_str());
      if (existed) WriteFile(dest, oldBytes);
      const int status =
          KilledAfter(n, [&] { return tskExifJpgRotate(source.c_str(), dest.c_str(), 90) == 1 ? 0 : 3; });
      ASSERT_TRUE(status == kKilled || status == 0) << "status " << status;
      (status == kKilled ? killed : finished)++;
      ExpectOldOrWhole(dest, existed ? std::optional<Bytes>(oldBytes) : std::nullopt, whole, status);
      EXPECT_EQ(ReadFile(source), image) << "the source changed";
    }
  }
  EXPECT_GT(killed, 10);
  EXPECT_GE(finished, 2);
}

// Thumbnail and clip outputs: a process killed anywhere in the copy leaves
// the output as it was (missing, or its old bytes) or the whole copy.
TEST(DataSafety, ExtractionKilledMidCopyLeavesNoPartialOutput) {
  TempDir dir;
  build::SampleOptions o;
  o.wave.frames = 30000;  // a clip of some size, still in one segment
  const build::Sample sample = build::BuildSample(o);
  const std::string image = dir.File("image.jpg");
  WriteFile(image, sample.jpeg);
  struct Kind {
    const char* name;
    const Bytes* whole;
    int (*extract)(void*, const char*);
  };
  const Kind kinds[] = {{"thumbnail", &sample.thumbnail, tskExifGetDCFThumb},
                        {"clip", &sample.wave, tskExifGetAudio}};
  const Bytes oldBytes = {'o', 'l', 'd'};
  for (const Kind& k : kinds) {
    ASSERT_GT(k.whole->size(), 1000u) << k.name;
    const std::string out = dir.File(std::string(k.name) + ".out");
    int killed = 0;
    for (bool existed : {false, true}) {
      for (uint64_t n : KillPoints(k.whole->size(), {k.whole->size() + 1})) {
        SCOPED_TRACE(testing::Message() << k.name << (existed ? ", existing" : ", new") << " output, killed after "
                                        << n << " bytes");
        std::remove(out.c_str());
        if (existed) WriteFile(out, oldBytes);
        const int status = KilledAfter(n, [&] {
          void* h = nullptr;
          if (!tskExifGetDataBegin(image.c_str(), 1, &h)) return 3;
          const int r = k.extract(h, out.c_str());
          tskExifGetDataEnd(h);
          return r == 1 ? 0 : 4;
        });
        ASSERT_TRUE(status == kKilled || status == 0) << "status " << status;
        killed += status == kKilled;
        ExpectOldOrWhole(out, existed ? std::optional<Bytes>(oldBytes) : std::nullopt, *k.whole, status);
      }
    }
    EXPECT_GT(killed, 4) << k.name;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".part-") != std::string::npos) std::filesystem::remove(e.path());  // left by the kills
    }
  }
}

// The same for the user's profile: a writer killed anywhere leaves the old
// profile or the new one, never a part.
TEST(DataSafety, ProfileWriteKilledMidWriteLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const std::string config = dir.File("config");
  std::filesystem::create_directories(config);
  const std::string profile = config + "/varneo32.ini";
  std::string text = "; shared with other programs\n[Tessark]\nE35mmConvertFactor=1.60\n[Other]\n";
  for (int i = 0; i < 200; ++i) text += "key" + std::to_string(i) + "=a value that keeps the file long\n";
  const Bytes old(text.begin(), text.end());
  std::string updated = text;
  updated.replace(updated.find("1.60"), 4, "4.80");
  const Bytes whole(updated.begin(), updated.end());

  for (uint64_t n : KillPoints(whole.size(), {whole.size() + 1})) {
    SCOPED_TRACE(testing::Message() << "killed after " << n << " bytes");
    WriteFile(profile, old);
    const int status = KilledAfter(n, [&] {
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      tskSetE35mmConvertFactor(4.8);
      return 0;
    });
    ASSERT_TRUE(status == kKilled || status == 0) << "status " << status;
    ExpectOldOrWhole(profile, old, whole, status);
    EXPECT_EQ(ReadFile(profile) == whole, status == 0);
  }
}

// A small sample on disk with its bytes before and after hiding its
// thumbnail; the file holds the original bytes.
struct SwitchImage {
  ExifFiles files;
  Bytes original, hidden;
  std::string path;
  SwitchImage() {
    build::SampleOptions o;
    o.width = 64;
    o.height = 48;
    original = build::MakeSampleJpeg(o);
    path = files.Write(original);
    EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);
    hidden = ReadFile(path);
    WriteFile(path, original);
  }
};

// A switch that holds the image while it writes makes a second process's
// switch fail, with a report and without a write; when it finishes, the
// file holds its result.
TEST(DataSafety, SwitchWhileAnotherProcessHoldsTheImageFails) {
  SwitchImage image;
  const Bytes& original = image.original;
  const Bytes& hidden = image.hidden;
  const std::string& path = image.path;

  int holding[2], go[2];
  ASSERT_EQ(pipe(holding), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    FaultEnv env;
    env.OnWrite([&](const std::string&, size_t) {
      char c = 'h';
      if (write(holding[1], &c, 1) != 1 || read(go[0], &c, 1) != 1) _exit(5);
    });
    ScopedEnv scoped(&env);
    _exit(tskEnableDCFThumb(path.c_str(), 0) == 1 ? 0 : 3);
  }
  char c;
  ASSERT_EQ(read(holding[0], &c, 1), 1);  // the child holds the image, just before its write
  ErrorCapture errors;
  EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 0);
  EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 1), 0);
  EXPECT_EQ(errors.Count(), 2u);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(ReadFile(path), original);
  ASSERT_EQ(write(go[1], &c, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadFile(path), hidden);
  for (int fd : {holding[0], holding[1], go[0], go[1]}) close(fd);
}

// Two processes switch the same image back and forth as fast as they can.
// Inside its write each takes a marker file that must not exist (and holds
// it for a moment): if both ever wrote at once, one would find the other's
// marker. Meanwhile this process reads the file over and over: it holds the
// original or the hidden bytes at every read. Some switches find the image
// held and fail; the others succeed.
TEST(DataSafety, RacingSwitchesNeverBothWrite) {
  SwitchImage image;
  ExifFiles& files = image.files;
  const Bytes& original = image.original;
  const Bytes& hidden = image.hidden;
  const std::string& path = image.path;
  const std::string marker = files.dir().File("writing");

  constexpr int kRounds = 300;
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> children;
  std::fflush(nullptr);
  for (int who = 0; who < 2; ++who) {
    const pid_t pid = fork();
    if (pid == 0) {
      bool together = false;
      FaultEnv env;
      env.OnWrite([&](const std::string& p, size_t) {
        if (p != path) return;
        const int fd = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0) {
          together = true;
          return;
        }
        close(fd);
        usleep(200);
        unlink(marker.c_str());
      });
      ScopedEnv scoped(&env);
      int counts[2] = {0, 0};  // succeeded, failed
      for (int i = 0; i < kRounds; ++i) {
        ErrorCapture errors;
        const int r = tskEnableDCFThumb(path.c_str(), (i + who) % 2);
        if (!r && errors.LastCode() != ERR_FILE_IO) _exit(4);
        ++counts[r ? 0 : 1];
      }
      if (write(results[1], counts, sizeof counts) != sizeof counts) _exit(5);
      _exit(together ? 2 : 0);
    }
    children.push_back(pid);
  }
  close(results[1]);

  int reads = 0, bad = 0;
  int running = 2;
  while (running > 0) {
    const Bytes now = ReadFile(path);
    ++reads;
    if (now != original && now != hidden) ++bad;
    for (pid_t& pid : children) {
      int status;
      if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a switcher ended with " << status << " (2: both wrote at once)";
        pid = 0;
        --running;
      }
    }
  }
  int succeeded = 0, failed = 0;
  int counts[2];
  while (read(results[0], counts, sizeof counts) == sizeof counts) {
    succeeded += counts[0];
    failed += counts[1];
  }
  close(results[0]);
  EXPECT_EQ(bad, 0) << "of " << reads << " reads";
  EXPECT_EQ(succeeded + failed, 2 * kRounds);
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(failed, 0) << "the switches never met";
  const Bytes last = ReadFile(path);
  EXPECT_TRUE(last == original || last == hidden);
}

}  // namespace
}  // namespace tsk::test
