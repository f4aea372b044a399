// The host as people and scripts use it: the fields read by tag, the
// English table, terminal safety, file names that are not UTF-8, parallel
// runs, streams, CSV, in-place changes that keep their times, and errors
// that say why.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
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
using build::TiffBuilder;
using json = nlohmann::ordered_json;

// 51°30'26.4" S, 0°7'39" W, 12.5 m below sea level.
void AddGps(TiffBuilder& t) {
  // Builds each coordinate as three rationals, degrees, minutes and seconds, in 24 bytes. U32 of
  // the directory supplies the bytes, so the same numbers serve both byte orders.
  build::Ifd& g = t.gps();
  Bytes lat, lon;
  // Numerator and denominator alternate: 51/1, 30/1 and 264/10, which is 26.4 seconds.
  for (uint32_t v : {51u, 1u, 30u, 1u, 264u, 10u}) {
    Bytes b = g.U32(v);
    lat.insert(lat.end(), b.begin(), b.end());
  }
  for (uint32_t v : {0u, 1u, 7u, 1u, 39u, 1u}) {
    Bytes b = g.U32(v);
    lon.insert(lon.end(), b.begin(), b.end());
  }
  // The rationals are unsigned, so the hemisphere letters alone carry the sign: S and W make the
  // decimal degrees negative.
  g.Ascii(1, "S").Data(2, build::kRational, 3, lat).Ascii(3, "W").Data(4, build::kRational, 3, lon);
  // The byte 1 in tag 5 means below sea level, so 25/2 is reported as -12.5.
  g.Data(5, build::kByte, 1, {1}).Rational(6, 25, 2);
}

// A camera file with every field the host reads by tag.
Bytes FullJpeg(Order order, const std::string& make = "Canon") {
  // The tests below rely on these exact values, so a change here has to be matched in the JSON and
  // table expectations. Only the byte order and the make vary.
  TiffBuilder t(order);
  build::CameraFields f;
  f.make = make;
  f.model = "Canon EOS 40D";
  f.flash = 16;  // off, compulsory: did not fire
  build::AddCameraFields(t, f);
  t.ifd0().Short(274, 6);
  // In order: ISO speed, exposure program, metering mode, white balance, 35 mm focal length, time
  // zone offset of the original date, and lens model.
  t.exif()
      .Short(34855, 400)
      .Short(34850, 3)
      .Short(37383, 5)
      .Short(41987, 1)
      .Short(41989, 150)
      .Ascii(36881, "+02:00")
      .Ascii(42036, "EF-S17-85mm f/4-5.6 IS USM");
  AddGps(t);
  return build::ExifJpeg(t.Build());
}

TEST(CliFields, EveryFieldReadByTagInEachByteOrder) {
  Host host;
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(order == Order::kLittle ? "II" : "MM");
    const std::string path = host.dir().File("full.jpg");
    WriteFile(path, FullJpeg(order));
    Result r = host.Run({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = Lines(r.out).at(0);
    EXPECT_EQ(j["orientation"], 6);
    EXPECT_EQ(j["iso"], 400);
    EXPECT_EQ(j["lens_model"], "EF-S17-85mm f/4-5.6 IS USM");
    EXPECT_EQ(j["exposure_program"], 3);
    EXPECT_EQ(j["metering_mode"], 5);
    EXPECT_EQ(j["white_balance"], 1);
    EXPECT_EQ(j["flash_value"], 16);
    EXPECT_EQ(j["flash_fired"], false);
    EXPECT_DOUBLE_EQ(j["exposure_bias"].get<double>(), -2.0 / 3.0);
    EXPECT_EQ(j["focal_length_35mm_film"], 150);
    // The file's own 35 mm focal length wins over any factor.
    EXPECT_EQ(j["focal_35mm"], json({{"mm", 150}, {"source", "file"}, {"detected", true}}));
    EXPECT_EQ(j["date_time_original"], "2024-06-15T14:30:45+02:00");
    EXPECT_NEAR(j["gps"]["latitude"].get<double>(), -(51 + 30 / 60.0 + 26.4 / 3600), 1e-12);
    EXPECT_NEAR(j["gps"]["longitude"].get<double>(), -(7 / 60.0 + 39 / 3600.0), 1e-12);
    EXPECT_EQ(j["gps"]["altitude"], -12.5);
    // The library's texts, in English where the locale has no table.
    EXPECT_EQ(j["texts"]["flash"], "no");
  }
}

TEST(CliFields, CameraTableInstalledWithTheHostAndMillimetresRounded) {
  Host host;
  // The camera table installed beside the host names the 40D (factor 1.62);
  // a focal length of 5.1 mm on an unnamed camera gives 28.05 mm, not
  // 28.049999999999997.
  TiffBuilder t;
  build::CameraFields f;
  f.make = "Canon";
  f.model = "Canon EOS 40D";
  f.focalNum = 135;
  f.focalDen = 1;
  build::AddCameraFields(t, f);
  const std::string named = host.dir().File("named.jpg");
  WriteFile(named, build::ExifJpeg(t.Build()));
  TiffBuilder u;
  build::CameraFields g;
  g.focalNum = 51;
  g.focalDen = 10;
  build::AddCameraFields(u, g);
  const std::string other = host.dir().File("other.jpg");
  WriteFile(other, build::ExifJpeg(u.Build()));
  std::vector<json> lines = Lines(host.Run({"info", "--json", named, other}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["focal_35mm"], json({{"mm", 218.7}, {"source", "camera table"}, {"detected", true}}));
  EXPECT_EQ(lines[1]["focal_35mm"], json({{"mm", 28.05}, {"source", "user factor"}, {"detected", false}}));
  EXPECT_NE(host.Run({"info", "--json", other}).out.find("\"mm\":28.05,"), std::string::npos);
}

TEST(CliTable, EnglishWordsFromTheStoredValues) {
  Host host;
  const std::string path = host.dir().File("full.jpg");
  WriteFile(path, FullJpeg(Order::kLittle));
  Result r = host.Run({"info", path});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* row : {"  Flash             did not fire (flash off)  (16)\n",
                          "  Exposure time     1/125 s  (1/125)\n",
                          "  Shutter speed     1/128 s, APEX 7  (7/1)\n",
                          "  Exposure bias     -0.67 EV\n",
                          "  ISO               400\n",
                          "  Orientation       6 (rotate 90° clockwise to show)\n",
                          "  Date taken        2024-06-15 14:30:45 +02:00\n",
                          "  35 mm equivalent  150 mm  (stated by the file)\n",
                          "  GPS position      51.507333° S, 0.1275° W, -12.5 m\n"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
  // Nothing of the library's own wording reaches the table.
  EXPECT_EQ(r.out.find("否"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("秒"), std::string::npos) << r.out;
}

TEST(CliTable, ControlCharactersAndBadBytesFromTheFileAreEscaped) {
  Host host;
  // A make that clears the screen and retitles the window, with a byte that
  // is no UTF-8, in a file whose name holds an escape too.
  const std::string make = "Evil\x1b[2J\x1b]0;pwned\x07\xff";
  const std::string path = host.dir().File("bad\x1b[1mname.jpg");
  WriteFile(path, FullJpeg(Order::kLittle, make));
  Result r = host.Run({"info", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_NE(r.out.find("Evil\\x1b[2J\\x1b]0;pwned\\x07\\xff\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bad\\x1b[1mname.jpg\n"), std::string::npos) << r.out;
  // JSON keeps its own escapes; a bad byte of file data becomes U+FFFD.
  r = host.Run({"info", "--json", path});
  EXPECT_NE(r.out.find("\"make\":\"Evil\\u001b[2J\\u001b]0;pwned\\u0007\xEF\xBF\xBD\""), std::string::npos) << r.out;
  // Errors on stderr name the file safely too.
  r = host.Run({"info", host.dir().File("gone\x1b[2J.jpg")});
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("gone\\x1b[2J.jpg"), std::string::npos) << r.err;

  // Bidirectional controls (U+202A-E, U+2066-9) reorder what the terminal
  // shows: "gpj.exe" read backwards. Each is escaped; other letters stay.
  const std::string bidiMake = "Canon \u202eexe.jpg \u202a\u202b\u202c\u202d\u2066\u2067\u2068\u2069 \u2065\u2070\u00e9";
  const std::string bidiPath = host.dir().File("x\u202egpj.exe");
  WriteFile(bidiPath, FullJpeg(Order::kLittle, bidiMake));
  r = host.Run({"info", bidiPath});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* raw : {"\u202a", "\u202b", "\u202c", "\u202d", "\u202e", "\u2066", "\u2067", "\u2068", "\u2069"})
    EXPECT_EQ(r.out.find(raw), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Canon \\u202eexe.jpg \\u202a\\u202b\\u202c\\u202d\\u2066\\u2067\\u2068\\u2069 \u2065\u2070\u00e9\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("x\\u202egpj.exe\n"), std::string::npos) << r.out;
  r = host.Run({"info", host.dir().File("gone\u2067.jpg")});
  EXPECT_NE(r.err.find("gone\\u2067.jpg"), std::string::npos) << r.err;
}

TEST(CliJson, NamesThatAreNotUtf8StayDistinctAndReversible) {
  Host host;
  const std::string dir = host.dir().File("names");
  std::filesystem::create_directories(dir);
  const Bytes jpeg = FullJpeg(Order::kLittle);
  // Latin-1 "é" and "è": both would be U+FFFD if replaced.
  WriteFile(dir + "/caf\xe9.jpg", jpeg);
  WriteFile(dir + "/caf\xe8.jpg", jpeg);
  WriteFile(dir + "/caf\xc3\xa9.jpg", jpeg);  // the UTF-8 "é", kept as it is
  Result r = host.Run({"info", "--json", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared as raw text because the JSON parser used here rejects a lone surrogate.
  EXPECT_NE(r.out.find("\"file\":\"" + dir + "/caf\\udce8.jpg\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"file\":\"" + dir + "/caf\\udce9.jpg\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"file\":\"" + dir + "/caf\xc3\xa9.jpg\""), std::string::npos) << r.out;
}

// Every kind of byte a JSON string escapes or keeps, at each place within
// the eight-byte steps of the writer's scan, and a record longer than its
// buffer.
TEST(CliJson, EscapesEachByteWhereverItFalls) {
  Host host;
  const std::string dir = host.dir().File("escapes");
  std::filesystem::create_directories(dir);
  const Bytes jpeg = FullJpeg(Order::kLittle);
  // The bytes as they stand in the file name, and the text expected for them between the JSON
  // quotes.
  struct Case {
    std::string bytes, json;
  };
  const Case cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\t", "\\t"},
      {"\n", "\\n"},
      {"\x01", "\\u0001"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\x7f"},
      {"\xe9", "\\udce9"},                        // Latin-1, not UTF-8
      {"\xe7\xa7x", "\\udce7\\udca7x"},           // a cut sequence
      {"\xc3\xa9", "\xc3\xa9"},                   // UTF-8 kept as it is
      {"\xe7\xa7\x92", "\xe7\xa7\x92"},
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
  };
  std::vector<std::string> expected;
  // The running number keeps names apart when cases differ only in the bytes under test; it runs
  // from 0 to 107 for 12 cases at 9 places.
  int n = 0;
  for (const Case& c : cases)
    for (size_t before = 0; before < 9; ++before) {
      // Nine steps of padding cover all eight places even where the number gains a digit on the
      // way: from 9 to 17 the offsets are 1 and then 3 to 10, which still meet every remainder of
      // 8.
      const std::string name = std::to_string(n++) + std::string(before, 'a') + c.bytes + std::string(9, 'b') + ".jpg";
      WriteFile(dir + "/" + name, jpeg);
      // 13 is the nine letters b plus ".jpg". Cutting those and the tested bytes leaves the number
      // and padding, to which the escaped form is added.
      expected.push_back("\"file\":\"" + dir + "/" + name.substr(0, name.size() - c.bytes.size() - 13) + c.json +
                         std::string(9, 'b') + ".jpg\"");
    }
  // A path of more than 2 KiB: the record is written in more than one piece.
  std::string deep = dir;
  // Ten folders of 240 characters add 2410 bytes with their slashes, while each name stays under
  // the usual limit of 255 for one path component.
  for (int i = 0; i < 10; ++i) deep += "/" + std::string(240, static_cast<char>('c' + i));
  std::filesystem::create_directories(deep);
  WriteFile(deep + "/deep.jpg", jpeg);

  Result r = host.Run({"info", "--json", "-r", "-j", "1", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const std::string& e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << e;
  const size_t at = r.out.find("\"file\":\"" + deep + "/deep.jpg\"");
  ASSERT_NE(at, std::string::npos);
  // If the record is the first line, rfind gives npos and adding 1 wraps to 0, the start of the
  // output.
  const size_t start = r.out.rfind('\n', at) + 1;
  // Only this record is parsed; others in the output hold lone surrogates that the parser would
  // refuse.
  const json deepRecord = json::parse(r.out.substr(start, r.out.find('\n', at) - start));
  EXPECT_EQ(deepRecord["file"], deep + "/deep.jpg");
  // Fields written after the long path show that the rest of the record survived the split.
  EXPECT_EQ(deepRecord["model"], "Canon EOS 40D");
  EXPECT_EQ(deepRecord["audio"], false);
}

TEST(CliParallel, ManyWorkersGiveTheOutputOfOne) {
  Host host;
  namespace fs = std::filesystem;
  const std::string root = host.dir().File("tree");
  // 10,000 files in 100 folders, some failing, some no JPEG at all.
  const Bytes a = FullJpeg(Order::kLittle), b = FullJpeg(Order::kBig, "Nikon");
  for (int d = 0; d < 100; ++d) {
    const std::string dir = root + "/d" + std::to_string(d);
    fs::create_directories(dir);
    for (int i = 0; i < 100; ++i) {
      const std::string name = dir + "/" + std::to_string(i);
      if (i == 7) WriteFile(name + ".txt", Bytes{'n', 'o'});
      else if (i == 13) WriteFile(name + ".jpg", Bytes(a.begin(), a.begin() + 40));  // cut short inside IFD0
      else WriteFile(name + ".jpg", (i + d) % 2 ? a : b);
    }
  }
  for (const char* format : {"--json", "--csv"}) {
    SCOPED_TRACE(format);
    Result one = host.Run({"info", format, "-r", "-j", "1", root});
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), format[2] == 'j' ? 9900 : 9901);
    // Every number of jobs, the default (one per processor) and more jobs
    // than processors among them.
    for (const char* jobs : {"2", "3", "8", "", "64"}) {
      SCOPED_TRACE(std::string("-j ") + (*jobs ? jobs : "default"));
      Result many = *jobs ? host.Run({"info", format, "-r", "-j", jobs, root}) : host.Run({"info", format, "-r", root});
      EXPECT_EQ(many.status, 1);
      const auto diff = std::mismatch(one.out.begin(), one.out.end(), many.out.begin(), many.out.end());
      EXPECT_TRUE(one.out == many.out) << "stdout differs at byte " << (diff.first - one.out.begin()) << ": "
                                       << std::string(diff.first, std::min(diff.first + 80, one.out.end())) << " | "
                                       << std::string(diff.second, std::min(diff.second + 80, many.out.end()));
      EXPECT_TRUE(one.err == many.err) << "stderr differs";
    }
    EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 100);
  }
}

TEST(CliStreams, StandardInputAndOutput) {
  Host host;
  const std::string path = host.dir().File("full.jpg");
  WriteFile(path, FullJpeg(Order::kLittle));
  RunOptions in;
  in.stdinPath = path;
  Result r = host.Run({"info", "--json", "-"}, in);
  ASSERT_EQ(r.status, 0) << r.err;
  json j = Lines(r.out).at(0);
  EXPECT_EQ(j["file"], "-");
  EXPECT_EQ(j["iso"], 400);
  // Nothing is left behind in the temporary directory.
  EXPECT_TRUE(std::filesystem::is_empty(host.tmp()) ||
              std::all_of(std::filesystem::directory_iterator(host.tmp()), std::filesystem::directory_iterator(),
                          [](const auto& e) { return e.path().filename().string().rfind("tessark-", 0) == 0 &&
                                                     e.path().filename().string().find("out") == std::string::npos; }));

  // The thumbnail to standard output is the thumbnail -o writes.
  const Bytes thumb = build::EncodeTestImage(16, 16);
  const std::string withThumb = host.dir().File("thumb.jpg");
  WriteFile(withThumb, CameraJpeg());
  // Both spellings of standard output have to work.
  for (const char* out : {"-", "/dev/stdout"}) {
    r = host.Run({"thumb", withThumb, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole output must equal the thumbnail, so a status message mixed into the stream would
    // fail here.
    EXPECT_TRUE(r.out == std::string(thumb.begin(), thumb.end())) << out;
    EXPECT_FALSE(FileExists(host.dir().File("-")));
  }
}

// A stream without end is read to the bound and refused there: neither the
// disk under $TMPDIR nor the run is without limit.
TEST(CliStreams, EndlessStreamsAreRefusedAtTheBound) {
  Host host;
  constexpr uint64_t kBound = uint64_t(256) << 20;
  // A character device that never ends.
  Result r = host.Run({"info", "/dev/zero"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("longer than 256 MiB"), std::string::npos) << r.err;

  // Standard input from a writer that never stops (`yes | tessark info -`):
  // the host stops reading at the bound.
  const std::string fifo = host.dir().File("endless");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<uint64_t> fed{0};
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::vector<char> line(1 << 16, 'y');
    for (;;) {
      const ssize_t n = ::write(fd, line.data(), line.size());
      if (n <= 0) break;
      fed += uint64_t(n);
    }
    ::close(fd);
  });
  RunOptions in;
  in.stdinPath = fifo;
  r = host.Run({"info", "-"}, in);
  writer.join();
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("longer than 256 MiB"), std::string::npos) << r.err;
  // What the host took: the bound, and what the pipe held when it stopped.
  EXPECT_GE(fed.load(), kBound);
  EXPECT_LE(fed.load(), kBound + (uint64_t(2) << 20));
}

TEST(CliCsv, HeaderAndRowsOfTheJsonFields) {
  Host host;
  const std::string path = host.dir().File("a,b.jpg");
  WriteFile(path, FullJpeg(Order::kLittle));
  Result r = host.Run({"info", "--csv", path, host.dir().File("missing.jpg")});
  EXPECT_EQ(r.status, 1);
  const size_t first = r.out.find("\r\n");
  ASSERT_NE(first, std::string::npos);
  const std::string header = r.out.substr(0, first);
  EXPECT_EQ(header.rfind("file,container,exif,make,model,", 0), 0u) << header;
  EXPECT_NE(header.find(",focal_35mm.mm,focal_35mm.source,"), std::string::npos);
  EXPECT_NE(header.find(",gps.latitude,gps.longitude,gps.altitude,"), std::string::npos);
  EXPECT_NE(header.find(",texts.exposure_bias,thumbnail,audio,warnings,error_code,error_message"), std::string::npos);
  // A name with a comma is quoted; a failed file fills only its error cells.
  EXPECT_NE(r.out.find("\r\n\"" + path + "\",jpeg,true,Canon,"), std::string::npos) << r.out;
  const size_t columns = std::count(header.begin(), header.end(), ',');
  const std::string last = r.out.substr(r.out.rfind("\r\n", r.out.size() - 3) + 2);
  EXPECT_EQ(static_cast<size_t>(std::count(last.begin(), last.end(), ',')), columns) << last;
  EXPECT_NE(last.find(",4020,No such file or directory\r\n"), std::string::npos) << last;
}

TEST(CliWalk, ExtensionsPickFilesByName) {
  Host host;
  const std::string dir = host.dir().File("pick");
  std::filesystem::create_directories(dir);
  const Bytes jpeg = FullJpeg(Order::kLittle);
  // All five files hold the same JPEG, so only the name can decide.
  for (const char* name : {"a.JPG", "b.jpeg", "c.jpe", "d", "e.png"}) WriteFile(dir + "/" + name, jpeg);
  // The list is matched without regard to case, and a leading dot is optional: "jpg" picks a.JPG
  // and ".JPEG" picks b.jpeg.
  Result r = host.Run({"info", "--json", "--ext", "jpg,.JPEG", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files;
  for (const json& j : Lines(r.out)) files.push_back(j["file"]);
  EXPECT_EQ(files, (std::vector<std::string>{dir + "/a.JPG", dir + "/b.jpeg"}));
}

TEST(CliInPlace, KeepMtimeKeepsBothTimesToTheNanosecond) {
  Host host;
  const std::string path = host.dir().File("keep.jpg");
  WriteFile(path, CameraJpeg());
  // The first entry is the access time, the second the modification time. They differ, so a swap
  // shows, and their nanoseconds are not round, so a copy cut to microseconds shows too.
  const struct timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
  // Hiding comes first, so that each of the two runs has something to change.
  for (const char* how : {"--hide", "--show"}) {
    const Bytes before = ReadFile(path);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);  // after the read, which moves the access time
    ASSERT_EQ(host.Run({"thumb", how, "--keep-mtime", path}).status, 0) << how;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(st.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, times[0].tv_nsec);
    // Proves that the file was really rewritten; otherwise unchanged times would mean nothing.
    EXPECT_NE(ReadFile(path), before) << how;
  }
  // The loop ended with the thumbnail shown, so hiding it again is a real change.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(host.Run({"thumb", "--hide", path}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_NE(st.st_mtim.tv_sec, times[1].tv_sec);  // without the flag the time moves
}

TEST(CliErrors, FailuresSayWhyAndReachStderrWithJson) {
  Host host;
  const std::string good = host.dir().File("good.jpg");
  WriteFile(good, CameraJpeg());
  const std::string dir = host.dir().File("adir");
  std::filesystem::create_directories(dir);
  const std::string picture = host.dir().File("picture.jpg");
  struct Case {
    std::vector<std::string> args;
    std::string words;
  } cases[] = {
      {{"thumb", good, "-o", host.dir().File("nonexist/t.jpg")}, "folder " + host.dir().File("nonexist") + ": No such file or directory"},
      {{"thumb", good, "-o", good}, "it is the input file itself"},
      {{"thumb", good, "-o", dir}, "Is a directory"},
      {{"info", host.dir().File("missing.jpg")}, "error 4020: No such file or directory"},
      {{"inf", good}, "'inf' is not a command. Did you mean 'info'?"},
      {{"factor", "1e10"}, "must be a number from 0.01 to 100"},
      // A transform's destination says why it was refused.
      {{"rotate", picture, host.dir().File("nonexist/r.jpg"), "90"}, "No such file or directory"},
      {{"rotate", picture, dir, "90"}, "is a directory"},
      {{"flip", picture, host.dir().File("locked.jpg")}, "write-protected"},
  };
  WriteFile(picture, build::MakeSampleJpeg());
  WriteFile(host.dir().File("locked.jpg"), build::MakeSampleJpeg());
  ::chmod(host.dir().File("locked.jpg").c_str(), 0444);
  for (const Case& c : cases) {
    Result r = host.Run(c.args);
    EXPECT_NE(r.status, 0) << c.args[0];
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.words << "\n" << r.err;
  }
  // Help that cannot be written is a failure, and says so.
  RunOptions full;
  full.stdoutPath = "/dev/full";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"info", "--help"}}) {
    Result r = host.Run(args, full);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  }
  // A cut-short file says so.
  Bytes cut = ReadFile(good);
  cut.resize(cut.size() / 3);
  const std::string shortFile = host.dir().File("short.jpg");
  WriteFile(shortFile, cut);
  Result r = host.Run({"thumb", shortFile, "-o", host.dir().File("t.jpg")});
  EXPECT_NE(r.err.find("truncated JPEG data"), std::string::npos) << r.err;

  // With --json a failure is on stderr as well, unless --quiet.
  const std::string missing = host.dir().File("missing.jpg");
  r = host.Run({"info", "--json", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\"error\":{\"code\":4020"), std::string::npos);
  EXPECT_NE(r.err.find(missing + ": error 4020: No such file or directory"), std::string::npos) << r.err;
  r = host.Run({"info", "--json", "--quiet", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tsk::test
