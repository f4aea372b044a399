// The tessark host, run as a program on files made by the builder: what
// `info --json` prints, how failures and bad usage end a run, the directory
// walk, and that progress stays off stdout.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "builder/tiff_builder.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using build::Order;
using json = nlohmann::ordered_json;  // parsed keeping the host's key order

const std::vector<std::string> kInfoKeys = {
    "file",     "container",     "exif",          "make",          "model",    "date_taken",   "flash",
    "aperture", "shutter_speed", "exposure_time", "f_number", "focal_length", "width",
    "height",   "focal_35mm",    "date_time_original", "orientation", "iso", "lens_model",
    "exposure_program", "white_balance", "metering_mode", "flash_value", "flash_fired", "exposure_bias",
    "focal_length_35mm_film", "gps", "texts", "thumbnail", "audio", "warnings"};
const std::vector<std::string> kTextKeys = {"date",          "time",         "flash",      "shutter_speed",
                                            "aperture",      "focal_length", "focal_35mm", "dimension",
                                            "exposure_time", "f_number",     "exposure_bias"};

TEST(CliInfoJson, KeysAndValuesOfACameraFileInEachByteOrder) {
  Host host;
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(order == Order::kLittle ? "II" : "MM");
    const std::string path = host.dir().File("camera.jpg");
    WriteFile(path, CameraJpeg(order));
    Result r = host.Run({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& j = lines[0];
    EXPECT_EQ(Keys(j), kInfoKeys);
    EXPECT_EQ(j["file"], path);
    EXPECT_EQ(j["exif"], true);
    EXPECT_EQ(j["make"], "ACME Optical");
    EXPECT_EQ(j["model"], "ACME X100");
    EXPECT_EQ(j["date_taken"], "2024-06-15T14:30:45");
    EXPECT_EQ(j["flash"], true);
    EXPECT_EQ(j["aperture"], json({3, 1}));
    EXPECT_EQ(j["shutter_speed"], json({7, 1}));
    EXPECT_EQ(j["exposure_time"], json({1, 125}));
    EXPECT_EQ(j["f_number"], json({28, 10}));
    EXPECT_EQ(j["focal_length"], json({60, 10}));
    EXPECT_EQ(j["width"], 640);
    EXPECT_EQ(j["height"], 480);
    // No camera data file: the default factor 5.5 times 6 mm.
    EXPECT_EQ(j["focal_35mm"], json({{"mm", 33}, {"source", "user factor"}, {"detected", false}}));
    ASSERT_TRUE(j["texts"].is_object());
    EXPECT_EQ(Keys(j["texts"]), kTextKeys);
    const json& t = j["texts"];
    EXPECT_TRUE(t["date"].is_string() && !t["date"].get<std::string>().empty());
    EXPECT_TRUE(t["time"].is_string() && !t["time"].get<std::string>().empty());
    EXPECT_EQ(t["flash"], "yes");  // English: the run's locale has no table of its own
    EXPECT_EQ(t["shutter_speed"], "7.0 ");
    EXPECT_EQ(t["aperture"], "3.0");
    EXPECT_EQ(t["focal_length"], "6.0mm");
    EXPECT_EQ(t["focal_35mm"], "33mm (equiv.)*");
    EXPECT_EQ(t["dimension"], "640 x 480");
    EXPECT_EQ(t["exposure_time"], "1/125 s");
    EXPECT_EQ(t["f_number"], "f/2.8");
    EXPECT_EQ(t["exposure_bias"], "-0.7 EV");
    EXPECT_EQ(j["thumbnail"], true);
    EXPECT_EQ(j["audio"], false);
  }
}

// What is missing is null, never a made-up value: a width without a height,
// a signed exposure time, no bias, no make, no thumbnail.
TEST(CliInfoJson, MissingValuesAreNullAndSignedStaysSigned) {
  Host host;
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(order == Order::kLittle ? "II" : "MM");
    build::TiffBuilder tiff(order);
    tiff.ifd0().Ascii(272, "Model Z");
    tiff.exif().SRational(33434, -2, 3).Long(40962, 0);
    const std::string path = host.dir().File("sparse.jpg");
    WriteFile(path, build::ExifJpeg(tiff.Build()));
    Result r = host.Run({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const json& j = lines[0];
    EXPECT_EQ(Keys(j), kInfoKeys);
    EXPECT_EQ(j["make"], nullptr);
    EXPECT_EQ(j["model"], "Model Z");
    EXPECT_EQ(j["exposure_time"], json({-2, 3}));
    for (const char* k : {"date_taken", "flash", "aperture", "shutter_speed", "f_number", "focal_length",
                          "focal_35mm", "height"})
      EXPECT_EQ(j[k], nullptr) << k;
    // The width is there (and is 0); only the height is missing.
    EXPECT_EQ(j["width"], 0);
    const json& t = j["texts"];
    EXPECT_EQ(Keys(t), kTextKeys);
    EXPECT_EQ(t["flash"], "no");
    EXPECT_EQ(t["exposure_bias"], nullptr);
    for (const char* k : {"date", "time", "shutter_speed", "aperture", "focal_length", "focal_35mm", "dimension",
                          "f_number"})
      EXPECT_EQ(t[k], nullptr) << k;
    EXPECT_EQ(j["thumbnail"], false);
  }
}

// A file with only one of the pixel dimensions gives that one.
TEST(CliInfoJson, OneDimensionAloneIsGiven) {
  Host host;
  build::TiffBuilder heightOnly, widthOnly;
  heightOnly.exif().Long(40963, 480);
  widthOnly.exif().Short(40962, 640);
  const std::string h = host.dir().File("height-only.jpg"), w = host.dir().File("width-only.jpg");
  WriteFile(h, build::ExifJpeg(heightOnly.Build()));
  WriteFile(w, build::ExifJpeg(widthOnly.Build()));
  std::vector<json> lines = Lines(host.Run({"info", "--json", h, w}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["width"], nullptr);
  EXPECT_EQ(lines[0]["height"], 480);
  EXPECT_EQ(lines[1]["width"], 640);
  EXPECT_EQ(lines[1]["height"], nullptr);
}

// A file that fails gives its error object and the run goes on; a JPEG
// without Exif data is no failure.
TEST(CliInfoFailures, ErrorObjectsExitStatusOneAndTheRunGoesOn) {
  Host host;
  const std::string text = host.dir().File("notes.jpg");
  WriteFile(text, Bytes{'h', 'e', 'l', 'l', 'o'});
  const std::string missing = host.dir().File("missing.jpg");
  const std::string good = host.dir().File("good.jpg");
  WriteFile(good, CameraJpeg(Order::kLittle));
  const std::string plain = host.dir().File("plain.jpg");
  WriteFile(plain, build::EncodeTestImage(8, 8));

  Result r = host.Run({"info", "--json", text, missing, plain, good});
  EXPECT_EQ(r.status, 1);
  std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u);
  const struct {
    std::string file;
    int code;
  } errors[] = {{text, 5000}, {missing, 4020}};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Keys(lines[i]), (std::vector<std::string>{"file", "error"}));
    EXPECT_EQ(lines[i]["file"], errors[i].file);
    EXPECT_EQ(lines[i]["error"]["code"], errors[i].code);
    EXPECT_FALSE(lines[i]["error"]["message"].get<std::string>().empty());
  }
  EXPECT_EQ(lines[2]["file"], plain);
  EXPECT_EQ(lines[2]["exif"], false);
  EXPECT_EQ(Keys(lines[2]), kInfoKeys);
  EXPECT_EQ(lines[3]["exif"], true);

  // The table: one line per failed file on stderr naming it, its code and
  // the reason in words; on stdout a block for every file, the failed ones
  // with their reason.
  r = host.Run({"info", text, missing, good});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(text + ": error 5000: not an image tessark reads: text"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(missing + ": error 4020: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2);
  EXPECT_EQ(r.out.rfind(text + "\n  Error             not an image tessark reads: text  (5000)\n\n" + missing + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\n" + good + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ACME X100"), std::string::npos);
}

TEST(CliUsage, BadUsageExitsTwoWithAMessageAndNoOutput) {
  Host host;
  const std::string f = host.dir().File("x.jpg");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"nosuchcommand"},
      {"info"},
      {"info", "--nosuchoption", f},
      {"thumb", f},                      // none of -o, --hide, --show
      {"thumb", "--hide", "--show", f},  // two of them
      {"thumb", "-o", "out.jpg", f, f},  // -o with two files
      {"audio", f},                      // no -o
      {"rotate", f, f},                  // no angle
      {"rotate", f, f, "ninety"},
      {"rotate", f, f, "-90"},
      {"flip", f},
      {"factor", "0"},
      {"factor", "-4.8"},
      {"factor", "1e9"},
      {"sample"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    Result r = host.Run(args);
    EXPECT_EQ(r.status, 2) << joined;
    EXPECT_FALSE(r.err.empty()) << joined;
    EXPECT_EQ(r.out, "") << joined;
  }
  EXPECT_FALSE(FileExists(f));
}

TEST(CliUsage, HelpForTheToolAndEachCommandAndVersion) {
  Host host;
  Result r = host.Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("tessark ", 0), 0u) << r.out;
  const std::vector<std::string> commands = {"info",      "thumb",      "audio",  "factor", "flip", "rotate",
                                             "transpose", "transverse", "sample", "report"};
  for (const std::string& cmd : commands) {
    r = host.Run({cmd, "--help"});
    EXPECT_EQ(r.status, 0) << cmd;
    EXPECT_NE(r.out.find("Usage: tessark " + cmd), std::string::npos) << cmd << "\n" << r.out;
  }
  // The tool's own help lists every command.
  r = host.Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: tessark"), std::string::npos) << r.out;
  for (const std::string& cmd : commands)
    EXPECT_NE(r.out.find("\n  " + cmd + " "), std::string::npos) << cmd << "\n" << r.out;
}

// Directories: JPEG files by content whatever their names, sorted, nested
// ones only with -r.
TEST(CliInfoWalk, DirectoriesGiveTheirJpegFilesSortedByContent) {
  Host host;
  namespace fs = std::filesystem;
  const std::string root = host.dir().File("photos");
  fs::create_directories(root + "/b-sub/deeper");
  const Bytes jpeg = CameraJpeg(Order::kBig);
  WriteFile(root + "/c.jpg", jpeg);
  WriteFile(root + "/a-no-extension", jpeg);
  WriteFile(root + "/b-sub/nested.jpg", jpeg);
  WriteFile(root + "/b-sub/deeper/z.JPG", build::EncodeTestImage(8, 8));
  WriteFile(root + "/b-sub/readme.jpg", Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
  WriteFile(root + "/b.txt", Bytes{0xFF, 0xD8});  // too short to be a JPEG file
  fs::create_symlink(root, root + "/b-sub/loop");  // not followed

  auto files = [&](const Result& r) {
    std::vector<std::string> v;
    for (const json& j : Lines(r.out)) v.push_back(j["file"].get<std::string>());
    return v;
  };
  // A file named as an image is accounted for whatever it holds (an error
  // record for readme.jpg); any other is taken for its content only.
  Result r = host.Run({"info", "--json", "-r", root});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(files(r), (std::vector<std::string>{root + "/a-no-extension", root + "/b-sub/deeper/z.JPG",
                                                root + "/b-sub/nested.jpg", root + "/b-sub/readme.jpg",
                                                root + "/c.jpg"}));
  r = host.Run({"info", "--json", root});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files(r), (std::vector<std::string>{root + "/a-no-extension", root + "/c.jpg"}));
}

// With stderr a terminal a long run shows progress there; stdout holds the
// JSON lines and nothing else, and the progress line is cleared at the end.
TEST(CliInfoProgress, OnlyOnATerminalStderrNeverOnStdout) {
  if (!HaveTerminal()) GTEST_SKIP() << "no pseudo-terminal to stand for stderr";
  Host host;
  const std::string root = host.dir().File("many");
  std::filesystem::create_directories(root);
  const Bytes jpeg = CameraJpeg(Order::kLittle);
  const int n = 30;
  for (int i = 0; i < n; ++i) WriteFile(root + "/" + std::to_string(100 + i) + ".jpg", jpeg);

  Result r = host.Run({"info", "--json", root}, /*terminal=*/true);
  EXPECT_EQ(r.status, 0);
  std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(n));
  for (const json& j : lines) EXPECT_EQ(j["exif"], true);
  EXPECT_NE(r.err.find("30/30 files"), std::string::npos) << r.err;
  // Cleared: the last thing on the terminal is a carriage return after blanks.
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\r');
  EXPECT_EQ(r.err.find('\n'), std::string::npos);

  // The same run with stderr not a terminal: nothing on it.
  r = host.Run({"info", "--json", root});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Lines(r.out).size(), static_cast<size_t>(n));
}

// The file-writing commands on the sample: what they write is what the
// sample holds, and hide then show gives the file back byte for byte.
TEST(CliCommands, SampleThumbnailClipAndThumbnailSwitch) {
  Host host;
  const std::string sample = host.dir().File("sample.jpg");
  Result r = host.Run({"sample", sample});
  ASSERT_EQ(r.status, 0) << r.err;
  const build::Sample expected = build::BuildSample();
  EXPECT_EQ(ReadFile(sample), expected.jpeg);

  const std::string thumb = host.dir().File("thumb.jpg"), clip = host.dir().File("clip.wav");
  EXPECT_EQ(host.Run({"thumb", sample, "-o", thumb}).status, 0);
  EXPECT_EQ(ReadFile(thumb), expected.thumbnail);
  EXPECT_EQ(host.Run({"audio", sample, "-o", clip}).status, 0);
  EXPECT_EQ(ReadFile(clip), expected.wave);

  r = host.Run({"thumb", "--hide", sample});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(sample), expected.jpeg);
  EXPECT_EQ(Lines(host.Run({"info", "--json", sample}).out).at(0)["thumbnail"], false);
  r = host.Run({"thumb", "--show", sample});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(sample), expected.jpeg);

  // A file without a thumbnail or clip: exit 1, nothing written.
  const std::string plain = host.dir().File("plain.jpg");
  WriteFile(plain, build::ExifJpeg(build::TiffBuilder().Build()));
  const std::string none = host.dir().File("none.out");
  for (const char* cmd : {"thumb", "audio"}) {
    r = host.Run({cmd, plain, "-o", none});
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_NE(r.err.find(plain), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(none)) << cmd;
  }
}

// `-o -`: the bytes on standard output are the bytes the file output gets,
// written there directly: no file is made anywhere for them.
TEST(CliCommands, StandardOutputGetsWhatTheFileOutputGets) {
  Host host;
  const std::string sample = host.dir().File("sample.jpg");
  ASSERT_EQ(host.Run({"sample", sample}).status, 0);
  const build::Sample expected = build::BuildSample();
  auto names = [&] {
    std::vector<std::string> n;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host.dir().path()))
      n.push_back(e.path().string());
    std::sort(n.begin(), n.end());
    return n;
  };
  const struct {
    const char* cmd;
    const Bytes& bytes;
  } outputs[] = {{"thumb", expected.thumbnail}, {"audio", expected.wave}};
  for (const auto& o : outputs) {
    const std::string file = host.dir().File(std::string(o.cmd) + ".out");
    ASSERT_EQ(host.Run({o.cmd, sample, "-o", file}).status, 0) << o.cmd;
    EXPECT_EQ(ReadFile(file), o.bytes) << o.cmd;
    for (const char* out : {"-", "/dev/stdout"}) {
      const std::vector<std::string> before = names();
      const Result r = host.Run({o.cmd, sample, "-o", out});
      ASSERT_EQ(r.status, 0) << o.cmd << " " << out << ": " << r.err;
      EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), ReadFile(file)) << o.cmd << " " << out;
      EXPECT_EQ(names(), before) << o.cmd << " " << out << " made a file";
    }
    // No temporary directory is needed for it either.
    RunOptions noTmp;
    noTmp.env = {"TMPDIR=" + host.dir().File("missing")};
    const Result r = host.Run({o.cmd, sample, "-o", "-"}, noTmp);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), o.bytes) << o.cmd;
  }

  // Nothing to write: exit 1 with the reason, nothing on standard output.
  const std::string plain = host.dir().File("plain.jpg");
  WriteFile(plain, build::ExifJpeg(build::TiffBuilder().Build()));
  for (const char* cmd : {"thumb", "audio"}) {
    const Result r = host.Run({cmd, plain, "-o", "-"});
    EXPECT_EQ(r.status, 1) << cmd;
    EXPECT_EQ(r.out, "") << cmd;
    EXPECT_NE(r.err.find(plain), std::string::npos) << r.err;
  }

  // The report page to standard output is the page the file gets, but for
  // the time it was made.
  const std::string page = host.dir().File("page.html");
  ASSERT_EQ(host.Run({"report", sample, "-o", page}).status, 0);
  const Result r = host.Run({"report", sample, "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes filed = ReadFile(page);
  EXPECT_EQ(r.out.size(), filed.size());
  EXPECT_EQ(r.out.rfind("<!DOCTYPE html>", 0), 0u);
}

TEST(CliCommands, FactorIsShownSetAndKeptInThePrivateProfile) {
  Host host;
  Result r = host.Run({"factor"});
  ASSERT_EQ(r.status, 0) << r.err;
  // No factor stored: the default, said to be one, and warned about.
  EXPECT_NE(r.out.find("factor       5.5 (the default: none set)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("warning: the default factor 5.5 is in use"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(host.dir().File("config") + "/varneo32.ini\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(host.dir().File("tmp") + "/tessark-"), std::string::npos) << r.out;
  // No private camera data: the one installed beside the host is read in
  // its place, and every place before it is listed as looked in.
  EXPECT_NE(r.out.find("camera data  " + host.dir().File("tmp") + "/tessark-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/Camera.dat (not there)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(host.dir().File("data") + "/tessark/Camera.dat (not there)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("/share/tessark/Camera.dat (read)\n"), std::string::npos) << r.out;

  EXPECT_EQ(host.Run({"factor", "4.8"}).status, 0);
  r = host.Run({"factor"});
  EXPECT_NE(r.out.find("factor       4.8\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
  const std::string camera = host.dir().File("camera.jpg");
  WriteFile(camera, CameraJpeg(Order::kLittle));
  std::vector<json> lines = Lines(host.Run({"info", "--json", camera}).out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0]["focal_35mm"]["mm"].get<double>(), 28.8, 1e-9);
}

TEST(CliCommands, TransformFailuresNameTheCodeAndWriteNothing) {
  Host host;
  const std::string sample = host.dir().File("sample.jpg");
  WriteFile(sample, build::MakeSampleJpeg());
  const std::string text = host.dir().File("text.jpg");
  WriteFile(text, Bytes{'t', 'e', 'x', 't'});
  const std::string out = host.dir().File("out.jpg");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"rotate", sample, out, "45"}, 2, "DEGREES: 90, 180, 270"},  // bad usage
      {{"rotate", sample, out, "450"}, 2, "DEGREES: 90, 180, 270"},
      {{"rotate", text, out, "90"}, 1, "error 5000: "},
      {{"flip", text, out}, 1, "error 5000: "},
      {{"flip", "--vertical", host.dir().File("missing.jpg"), out}, 1, "No such file or directory"},
      {{"rotate", sample, out, "360"}, 0, "not written"},
  };
  for (const auto& c : cases) {
    Result r = host.Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(out));
  }
  // A turn that is done: the destination keeps the Exif data, its
  // thumbnail turned with the picture.
  EXPECT_EQ(host.Run({"rotate", sample, out, "90"}).status, 0);
  std::vector<json> lines = Lines(host.Run({"info", "--json", out}).out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["make"], "ACME Optical");
  EXPECT_EQ(lines[0]["thumbnail"], true);
}

}  // namespace
}  // namespace tsk::test
