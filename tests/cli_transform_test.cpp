// The host's transform commands: rotate --auto in place and to another
// file, transpose and transverse, --perfect, --copy and --keep-mtime, their
// usage errors, and that a killed in-place rotate leaves the old file or
// the new one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/cli_host.h"
#include "support/corpus.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

// Runs the command-line program as a separate process on JPEG files made in memory and judges it
// by its exit status, its stderr text and the files it leaves behind. Photo makes the inputs,
// which are written under a Host's directory; the results are read back as raw bytes, as decoded
// pixels, or through OrientationOf and MtimeOf. Most tests go through Host::Run, which gives back
// a finished run. The two kill tests need a live pid, so they call posix_spawn themselves and pass
// it this environment.
extern char** environ;

namespace tsk::test {
namespace {

// A picture with an Exif block holding Orientation (none when 0), its pixel
// size and a thumbnail.
Bytes Photo(int w, int h, int orientation) {
  build::TiffBuilder tiff;
  build::CameraFields fields;
  fields.width = w;
  fields.height = h;
  build::AddCameraFields(tiff, fields);
  if (orientation) tiff.ifd0().Short(274, uint16_t(orientation));
  // The thumbnail is the same 40x30 encode whatever the photo's size or Orientation.
  // ReportThumbnailsFollowTheOrientation relies on this when it compares the report's thumbnails
  // with a fresh Encode(40, 30, TJSAMP_420).
  tiff.Thumbnail(Encode(40, 30, TJSAMP_420));
  return build::InsertAfterSoi(build::DropApp0(Encode(w, h, TJSAMP_420)), build::ExifSegment(tiff.Build()));
}

// Gives -1 when the file's Exif data cannot be opened and 0 when they open but yield no
// Orientation, so a test that expects 1 fails in both cases. The handle is closed before
// returning.
int OrientationOf(const std::string& path) {
  void* h = nullptr;
  if (!tskExifGetDataBegin(path.c_str(), 1, &h)) return -1;
  unsigned o = 0;
  const int r = tskExifGetOrientation(h, &o) ? int(o) : 0;
  tskExifGetDataEnd(h);
  return r;
}

timespec MtimeOf(const std::string& path) {
  // Zeroed first, so a path that cannot be stat'ed gives time 0 and not whatever was on the stack.
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

// Sets access and modification time to one fixed moment long past. The nanoseconds are not zero,
// so a time restored only to the second would be noticed. ASSERT_EQ needs a void function, and on
// failure it leaves this helper only, not the calling test.
void SetOldMtime(const std::string& path) {
  const timespec times[2] = {{1000000000, 123456789}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(CliTransform, AutoTurnsEachFileInPlaceAndLeavesUprightOnesAlone) {
  Host host;
  const std::string turned = host.dir().File("turned.jpg"), upright = host.dir().File("upright.jpg");
  const Bytes uprightBytes = Photo(64, 48, 1);
  // Orientation 6 asks for a quarter turn, so the 64x48 pixels must come out 48 wide and 64 high.
  WriteFile(turned, Photo(64, 48, 6));
  WriteFile(upright, uprightBytes);
  SetOldMtime(turned);
  SetOldMtime(upright);
  Result r = host.Run({"rotate", "--auto", "--keep-mtime", turned, upright});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(OrientationOf(turned), 1);
  Header hd;
  ASSERT_TRUE(ReadHeader(ReadFile(turned), &hd));
  EXPECT_EQ(hd.w, 48);
  EXPECT_EQ(hd.h, 64);
  // Compares bytes, not pixels: an upright file must not even be re-encoded or have its Exif block
  // rewritten. Its time alone would not show that, since --keep-mtime is given.
  EXPECT_EQ(ReadFile(upright), uprightBytes);
  for (const std::string& f : {turned, upright}) {
    EXPECT_EQ(MtimeOf(f).tv_sec, 1000000000) << f;
    EXPECT_EQ(MtimeOf(f).tv_nsec, 123456789) << f;
  }
  // Without --keep-mtime the rewritten file has a new time.
  WriteFile(turned, Photo(64, 48, 8));
  // Has to follow WriteFile, which itself sets a current time; only from an old time can the
  // rewrite be told by its new one.
  SetOldMtime(turned);
  ASSERT_EQ(host.Run({"rotate", "--auto", turned}).status, 0);
  EXPECT_NE(MtimeOf(turned).tv_sec, 1000000000);
  EXPECT_EQ(OrientationOf(turned), 1);
}

TEST(CliTransform, AutoWithOutputWritesTheUprightCopy) {
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  // With 4:2:0 sampling an MCU is 16x16 pixels, so 67x45 leaves 3 columns and 13 rows in partial
  // blocks, the hard case for a 180 degree turn.
  const Bytes source = Photo(67, 45, 3);
  WriteFile(src, source);
  Result r = host.Run({"rotate", "--auto", src, "-o", dst});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(src), source);
  EXPECT_EQ(OrientationOf(dst), 1);
  ExpectMoved(source, ReadFile(dst), Op::kRot180);
}

TEST(CliTransform, DiagonalsMatchJpegtran) {
  if (!HaveProgram("jpegtran")) GTEST_SKIP() << "no jpegtran";
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  // No Orientation is written, so the shown picture is the stored one and the result can be
  // compared with jpegtran, which moves stored pixels and ignores the tag.
  WriteFile(src, Photo(67, 45, 0));
  for (Op op : {Op::kTranspose, Op::kTransverse}) {
    SCOPED_TRACE(OpName(op));
    Result r = host.Run({OpName(op), src, dst});
    ASSERT_EQ(r.status, 0) << r.err;
    const Pixels mine = DecodePixels(ReadFile(dst)), theirs = JpegtranPixels(op, src, host.dir().File("jt.jpg"));
    EXPECT_TRUE(SamePixels(mine, theirs));
  }
}

TEST(CliTransform, PerfectCopyAndTheirFailures) {
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  WriteFile(src, Photo(67, 45, 0));
  // A left-right flip would have to bring the partial block column (67 = 4 * 16 + 3) to the left
  // edge, where JPEG cannot store it. --perfect must therefore refuse and write no output.
  Result r = host.Run({"flip", "--perfect", src, dst});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error 5002"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("67x45"), std::string::npos) << r.err;
  EXPECT_FALSE(FileExists(dst));
  // A transpose keeps the top left corner in place, so the partial blocks at the right and bottom
  // only trade edges and --perfect has nothing to refuse.
  ASSERT_EQ(host.Run({"transpose", "--perfect", src, dst}).status, 0) << "a transpose trims nothing";

  ASSERT_EQ(host.Run({"rotate", "--copy", "none", src, dst, "90"}).status, 0);
  void* h = nullptr;
  EXPECT_EQ(tskExifGetDataBegin(dst.c_str(), 0, &h), 0) << "no Exif block copied";

  const std::string huge = host.dir().File("huge.jpg");
  WriteFile(huge, build::FlatGreyJpeg(65535, 65535));
  // The 16384 MB expected for a turn is twice the 8192 MB that NoTurnSaysWhyTheSourceIsRefused
  // expects for the same picture without one.
  r = host.Run({"rotate", huge, dst, "270"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("image too large: needs 16384 MB, limit 1024 MB"), std::string::npos) << r.err;
}

// rotate by no turn checks the source and, when it is refused, says why
// as a turn would: the OS's reason, a file cut short, the size limit, or
// that it is no JPEG file, which is said of nothing else.
TEST(CliTransform, NoTurnSaysWhyTheSourceIsRefused) {
  Host host;
  const Bytes good = Photo(64, 48, 0);
  const std::string dst = host.dir().File("dst.jpg"), dir = host.dir().File("adir");
  std::filesystem::create_directory(dir);
  const std::string locked = host.dir().File("locked.jpg");
  WriteFile(locked, good);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string cut = host.dir().File("cut.jpg"), huge = host.dir().File("huge.jpg"),
                    text = host.dir().File("text.jpg");
  // Keeps the first three quarters of the file, so it still starts as a JPEG but lacks the end of
  // its image data and the end marker.
  WriteFile(cut, Bytes(good.begin(), good.begin() + good.size() - good.size() / 4));
  WriteFile(huge, build::FlatGreyJpeg(65535, 65535));
  WriteFile(text, {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'});
  struct Case {
    std::string source;
    std::string words;
    bool asUser;  // root reads the file whatever its mode
  } cases[] = {
      {host.dir().File("missing.jpg"), "No such file or directory", false},
      {dir, "error 4020: Is a directory", false},
      {locked, "error 4020: Permission denied", true},
      {cut, "error 4020: truncated JPEG data", false},
      {huge, "image too large: needs 8192 MB, limit 1024 MB", false},
      {text, "error 5000: not a JPEG file", false},
  };
  for (const Case& c : cases) {
    if (c.asUser && ::geteuid() == 0) continue;
    // Both angles mean no turn, and both must still check the source.
    for (const char* degrees : {"0", "360"}) {
      Result r = host.Run({"rotate", c.source, dst, degrees});
      EXPECT_EQ(r.status, 1) << c.source << " " << degrees;
      EXPECT_NE(r.err.find(c.words), std::string::npos) << c.words << "\n" << r.err;
      if (c.source != text) {
        EXPECT_EQ(r.err.find("not a JPEG"), std::string::npos) << r.err;
      }
    }
  }
  // A turn says the same of a file cut short.
  Result r = host.Run({"rotate", cut, dst, "90"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("truncated JPEG data"), std::string::npos) << r.err;
  // Each run above was given this same dst, so one check at the end shows that no refused source
  // produced an output.
  EXPECT_FALSE(FileExists(dst));
}

TEST(CliTransform, UsageErrors) {
  Host host;
  const std::string f = host.dir().File("x.jpg");
  // f is never created, so a command line that got as far as reading it would fail with status 1,
  // not the 2 of a usage error. 450 is refused although it is a multiple of 90, whereas 360 is
  // accepted as no turn.
  const std::vector<std::vector<std::string>> cases = {
      {"rotate", "--auto"},
      {"rotate", "--auto", f, f, "-o", f},
      {"rotate", f, "-o", f},
      {"rotate", f, f, "90", "--copy", "some"},
      {"transpose", f},
      {"transverse", f, f, f},
      {"rotate", f, f, "45"},
      {"rotate", f, f, "450"},
      {"rotate", f, f, "90", "-j", "2"},
      {"rotate", "--auto", "--keep-orientation", f},
      {"rotate", "--auto", "-j", "0", f},
  };
  for (const auto& args : cases) {
    Result r = host.Run(args);
    EXPECT_EQ(r.status, 2) << args.size() << " " << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_FALSE(FileExists(f));
}

// The picture a viewer shows (the pixels with the file's Orientation
// applied), as decoded pixels.
Pixels ShownOf(const std::string& path) {
  return TurnedPixels(DecodePixels(ReadFile(path)), ShowStepOf(OrientationOf(path)));
}

// Every command moves the picture as a viewer shows it, on a photo held in
// portrait (Orientation 6) as on any other; by default into upright pixels,
// with --keep-orientation under the photo's own Orientation.
TEST(CliTransform, CommandsMoveTheShownPicture) {
  Host host;
  const std::string src = host.dir().File("src.jpg"), dst = host.dir().File("dst.jpg");
  const struct {
    std::vector<std::string> args;
    std::optional<Op> step;
  } cases[] = {
      {{"flip"}, Op::kHFlip},          {{"flip", "--vertical"}, Op::kVFlip},
      {{"rotate", "90"}, Op::kRot90},  {{"rotate", "180"}, Op::kRot180},
      {{"rotate", "270"}, Op::kRot270}, {{"transpose"}, Op::kTranspose},
      {{"transverse"}, Op::kTransverse},
  };
  // A quarter turn, a diagonal mirroring and a plain mirroring. Mirrored photos show whether the
  // steps are combined in the right order: under a kept Orientation 2, turning the shown picture
  // by 90 means turning the stored pixels by 270.
  for (const int orientation : {6, 5, 2}) {
    // 64x48 is a whole number of 16x16 MCUs (4 by 3), so no step meets a partial block and the
    // whole picture can be compared.
    WriteFile(src, Photo(64, 48, orientation));
    const Pixels before = ShownOf(src);
    for (const auto& c : cases)
      for (const bool keep : {false, true}) {
        // The arguments are put together anew because their places differ: options go before the
        // files, the degrees after them. That is why c.args[1] is handled in two spots.
        std::vector<std::string> args = {c.args[0]};
        if (keep) args.push_back("--keep-orientation");
        if (c.args.size() > 1 && c.args[1] == "--vertical") args.push_back("--vertical");
        args.push_back(src);
        args.push_back(dst);
        if (c.args[0] == "rotate") args.push_back(c.args[1]);
        SCOPED_TRACE(::testing::PrintToString(args) + " on Orientation " + std::to_string(orientation));
        Result r = host.Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(OrientationOf(dst), keep ? orientation : 1);
        // Close, not equal: turning the coefficients and then decoding rounds differently from
        // decoding and then turning the pixels.
        EXPECT_TRUE(ClosePixels(ShownOf(dst), TurnedPixels(before, c.step), 4, 0.5));
      }
  }
}

// -j N gives the files and the messages of -j 1, in the order of the files,
// failures included; an upright file is left alone even when its image
// data are cut short, since it is not decoded.
TEST(CliTransform, AutoOnManyJobsMatchesOneJob) {
  Host host;
  std::vector<Bytes> inputs;
  // Orientation runs through 1 to 8 and the width through 64, 72 and 80, so the batch mixes
  // upright files (i = 0, 8, 16 and so on) with ones that need work. The cut file then gets index
  // 60 and the text file 61.
  for (int i = 0; i < 60; ++i) inputs.push_back(Photo(64 + 8 * (i % 3), 48, 1 + i % 8));
  Bytes cut = Photo(64, 48, 1);
  cut.resize(cut.size() - 200);
  inputs.push_back(cut);
  inputs.push_back(Bytes{'t', 'e', 'x', 't'});
  std::string errs[2];
  std::vector<Bytes> outputs[2];
  for (int run = 0; run < 2; ++run) {
    const std::string dir = host.dir().File(run ? "many" : "one");
    // Each run has its own directory with fresh copies, since the files are rewritten in place and
    // a second run over them would find them upright.
    std::filesystem::create_directory(dir);
    std::vector<std::string> args = {"rotate", "--auto", "-j", run ? "4" : "1"};
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string f = dir + "/" + std::to_string(i) + ".jpg";
      WriteFile(f, inputs[i]);
      args.push_back(f);
    }
    args.push_back(dir + "/missing.jpg");
    Result r = host.Run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    errs[run] = r.err;
    // The directory's name is the one expected difference between the two runs' messages, so it is
    // replaced by DIR before they are compared.
    for (size_t p = errs[run].find(dir); p != std::string::npos; p = errs[run].find(dir))
      errs[run].replace(p, dir.size(), "DIR");
    for (size_t i = 0; i < inputs.size(); ++i) outputs[run].push_back(ReadFile(dir + "/" + std::to_string(i) + ".jpg"));
  }
  EXPECT_EQ(errs[0], errs[1]);
  EXPECT_NE(errs[0].find("DIR/61.jpg"), std::string::npos) << errs[0];
  EXPECT_LT(errs[0].find("DIR/61.jpg"), errs[0].find("DIR/missing.jpg")) << errs[0];
  EXPECT_EQ(errs[0].find("DIR/60.jpg"), std::string::npos) << "the upright file cut short is left alone: " << errs[0];
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0][60], cut);
  // Looking at the "many" directory is enough, as its files were just found equal to those of
  // "one". Indices 60 and 61 are left out because they are not turned.
  for (size_t i = 0; i < 60; ++i) EXPECT_EQ(OrientationOf(host.dir().File("many/" + std::to_string(i) + ".jpg")), 1);
}

// Gathers 6 bits per character and puts out a byte whenever at least 8 are waiting. For "TW", 19
// and 22 make 1238 with n = 12; n drops to 4 and 1238 >> 4 gives 77, 'M'. Older bits stay in the
// upper part of bits, but the cast to uint8_t drops them.
Bytes FromBase64(const std::string& text) {
  Bytes out;
  unsigned bits = 0;
  int n = 0;
  for (char c : text) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = std::strchr(table, c);
    // Skips characters outside the alphabet, the '=' padding among them. The test for 0 is needed
    // because strchr also finds the table's terminator, which would count as the value 64.
    if (!at || c == 0) continue;
    bits = (bits << 6) | unsigned(at - table);
    n += 6;
    if (n >= 8) {
      n -= 8;
      out.push_back(uint8_t(bits >> n));
    }
  }
  return out;
}

// The report's thumbnails carry their photo's Orientation, so a browser
// shows each the way up its photo is shown; the pixels are the thumbnail's.
TEST(CliTransform, ReportThumbnailsFollowTheOrientation) {
  Host host;
  const std::string dir = host.dir().File("photos"), page = host.dir().File("page.html");
  std::filesystem::create_directory(dir);
  WriteFile(dir + "/portrait.jpg", Photo(64, 48, 6));
  WriteFile(dir + "/upright.jpg", Photo(64, 48, 1));
  ASSERT_EQ(host.Run({"report", dir, "-o", page}).status, 0);
  const Bytes html = ReadFile(page);
  const std::string text(html.begin(), html.end()), head = "src=\"data:image/jpeg;base64,";
  std::multiset<unsigned> orientations;
  for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
    const size_t from = at + head.size();
    const Bytes jpeg = FromBase64(text.substr(from, text.find('"', from) - from));
    // The pixels must be those of the embedded thumbnail, not turned ones; only the Orientation
    // tells the browser how to show them.
    EXPECT_TRUE(SamePixels(DecodePixels(jpeg), DecodePixels(Encode(40, 30, TJSAMP_420))));
    void* h = nullptr;
    unsigned o = 0;
    if (tskExifOpenMemory(jpeg.data(), jpeg.size(), 1, &h)) {
      if (!tskExifGetOrientation(h, &o)) o = 0;
      tskExifGetDataEnd(h);
    }
    orientations.insert(o);
  }
  // The 0 is the upright photo's thumbnail, which carries no Orientation. A multiset checks that
  // there are exactly two thumbnails without depending on their order in the page.
  EXPECT_EQ(orientations, (std::multiset<unsigned>{0, 6}));
}

// A rotate --auto killed at any moment leaves the photo as it was or as it
// is when complete, never anything in between.
TEST(CliTransform, KilledInPlaceAutoLeavesTheOldFileOrTheNew) {
  Host host;
  const std::string path = host.dir().File("photo.jpg"), done = host.dir().File("done.jpg");
  // A large picture, so that a run lasts long enough for kills to land in the middle of it.
  const Bytes old = Photo(2400, 1600, 6);
  WriteFile(path, old);
  ASSERT_EQ(host.Run({"rotate", "--auto", path, "-o", done}).status, 0);
  const Bytes turned = ReadFile(done);

  const std::string cli = TSK_CLI_PATH;
  auto start = [&] {
    const char* argv[] = {cli.c_str(), "rotate", "--auto", path.c_str(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    return pid;
  };
  // How long a whole run takes, to spread the kills over it.
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  // The in-place result must equal the one written with -o, or turned could not serve below as the
  // only allowed new content.
  ASSERT_EQ(ReadFile(path), turned);

  std::mt19937 random(20261223);
  // Delays reach a fifth past the measured run, so some kills may come after the end. A run of 50
  // ms gives 60001, hence delays of 0 to 60000 microseconds; the + 1 keeps the divisor from being
  // 0.
  const long span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 12 / 10 + 1;
  int sawOld = 0, sawNew = 0;
  for (int i = 0; i < 40; ++i) {
    // The old photo has to be put back each time: once turned, the file is upright and the next
    // run would leave it alone.
    WriteFile(path, old);
    const pid_t pid = start();
    ::usleep(useconds_t(random() % span));
    ::kill(pid, SIGKILL);
    // Waiting makes sure the process is gone before the file is read. Until then the pid stays
    // reserved even if the run had already ended, so the kill cannot hit another process.
    waitpid(pid, &status, 0);
    const Bytes now = ReadFile(path);
    ASSERT_TRUE(now == old || now == turned) << "kill " << i << " left " << now.size() << " bytes";
    (now == old ? sawOld : sawNew)++;
    // Temporaries that a killed run left are another matter; clear them.
    for (const auto& e : std::filesystem::directory_iterator(host.dir().path()))
      if (e.path().filename().string().rfind(".photo.jpg.", 0) == 0) std::filesystem::remove(e.path());
  }
  // At least one kill must have come before the new file was in place; otherwise the loop would
  // have seen finished runs only.
  EXPECT_GT(sawOld, 0);
}

// A rotate --auto over many files, on several jobs, killed at any moment:
// every photo is as it was or as it is when complete, none torn or lost.
TEST(CliTransform, KilledBatchAutoLeavesEachFileOldOrNew) {
  Host host;
  const std::string dir = host.dir().File("batch"), done = host.dir().File("done.jpg");
  std::filesystem::create_directory(dir);
  constexpr int kFiles = 24;
  std::vector<Bytes> olds, news;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    // Orientation goes from 2 to 8 and never is 1, so every file has to be rewritten and none can
    // pass merely by being left alone.
    olds.push_back(Photo(640 + 16 * (i % 4), 480, 2 + i % 7));
    paths.push_back(dir + "/p" + std::to_string(i) + ".jpg");
    WriteFile(paths.back(), olds.back());
    ASSERT_EQ(host.Run({"rotate", "--auto", paths.back(), "-o", done}).status, 0);
    news.push_back(ReadFile(done));
  }
  const std::string cli = TSK_CLI_PATH;
  std::vector<const char*> argv = {cli.c_str(), "rotate", "--auto", "-j", "4"};
  // argv holds pointers into the strings of paths, so paths must not change while start is still
  // in use.
  for (const std::string& p : paths) argv.push_back(p.c_str());
  argv.push_back(nullptr);
  auto start = [&] {
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, cli.c_str(), nullptr, nullptr, const_cast<char**>(argv.data()), environ), 0);
    return pid;
  };
  const auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  const auto whole = std::chrono::steady_clock::now() - t0;
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(ReadFile(paths[i]), news[i]) << i;

  std::mt19937 random(20270104);
  const long span = std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 12 / 10 + 1;
  int sawOld = 0, sawNew = 0;
  for (int k = 0; k < 20; ++k) {
    for (int i = 0; i < kFiles; ++i) WriteFile(paths[i], olds[i]);
    const pid_t pid = start();
    ::usleep(useconds_t(random() % span));
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // Each file is judged by itself, because a killed batch may well leave some photos turned and
    // others not yet.
    for (int i = 0; i < kFiles; ++i) {
      const Bytes now = ReadFile(paths[i]);
      ASSERT_TRUE(now == olds[i] || now == news[i]) << "kill " << k << " left " << now.size() << " bytes in " << i;
      (now == olds[i] ? sawOld : sawNew)++;
    }
    // The photos' names begin with 'p', so removing names that begin with a dot clears only what a
    // killed run left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().filename().string()[0] == '.') std::filesystem::remove(e.path());
  }
  // Counts files, not kills: a single early kill can add up to 24.
  EXPECT_GT(sawOld, 0);
}

}  // namespace
}  // namespace tsk::test
