// The host on images of other containers: info (named, from stdin and
// found in directories by content) gives the same fields as for a JPEG with
// the same TIFF block and names the container; the JPEG-only commands
// refuse them, saying why, and leave them unchanged.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/cli_host.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using json = nlohmann::ordered_json;

Bytes Block() {
  build::TiffBuilder tiff(build::Order::kBig);
  build::AddCameraFields(tiff, build::CameraFields());
  tiff.ifd0().Short(274, 8);
  tiff.Thumbnail(build::EncodeTestImage(16, 16));
  return tiff.Build();
}

struct Image {
  const char* name;
  const char* container;
  Bytes bytes;
};

std::vector<Image> Images() {
  const Bytes block = Block();
  return {{"a.jpg", "jpeg", build::ExifJpeg(block)},
          {"b.heic", "heif", build::HeifWithExif(block)},
          {"c.dng", "tiff", block},
          {"d.png", "png", build::PngWithExif(block, build::PngForm::kZtxt)},
          {"e.webp", "webp", build::WebpWithExif(block)}};
}

// The line without the keys that differ between wrappings.
json Fields(json j) {
  j.erase("file");
  j.erase("container");
  return j;
}

TEST(CliContainers, InfoReadsEveryContainerAsTheJpegWithTheSameBlock) {
  Host host;
  const std::string root = host.dir().File("mixed");
  std::filesystem::create_directories(root + "/sub");
  for (const Image& i : Images()) WriteFile(root + "/" + i.name, i.bytes);
  // Picked by content: an image without Exif is listed, an MP4 box file and
  // a text are passed over.
  WriteFile(root + "/sub/plain.png", build::PngWithExif({}, build::PngForm::kExif));
  Bytes mp4 = build::Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
  build::Append(mp4, build::Box("mdat", Bytes(32, 0)));
  WriteFile(root + "/sub/clip.mp4", mp4);
  WriteFile(root + "/sub/notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});

  Result r = host.Run({"info", "--json", "-r", root});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<json> lines = Lines(r.out);
  const std::vector<Image> images = Images();
  ASSERT_EQ(lines.size(), images.size() + 1) << r.out;
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].name);
    EXPECT_EQ(lines[i]["file"], root + "/" + images[i].name);
    EXPECT_EQ(lines[i]["container"], images[i].container);
    EXPECT_EQ(Fields(lines[i]), Fields(lines[0]));
  }
  EXPECT_EQ(lines[0]["model"], "ACME X100");
  EXPECT_EQ(lines[0]["orientation"], 8);
  EXPECT_EQ(lines[0]["thumbnail"], true);
  EXPECT_EQ(lines.back()["file"], root + "/sub/plain.png");
  EXPECT_EQ(lines.back()["container"], "png");
  EXPECT_EQ(lines.back()["exif"], false);

  // Named on the command line, the MP4 and the text are faults; the CSV
  // has the column too.
  r = host.Run({"info", "--json", root + "/sub/clip.mp4"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Lines(r.out).at(0)["error"]["code"], 5000);
  r = host.Run({"info", "--csv", root + "/b.heic"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\r\n" + root + "/b.heic,heif,true,"), std::string::npos) << r.out;
  // The readable table names a container other than JPEG.
  r = host.Run({"info", root + "/e.webp"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("webp"), std::string::npos) << r.out;
}

TEST(CliContainers, InfoReadsAnImageFromStdin) {
  Host host;
  const Image heif = Images()[1];
  const std::string path = host.dir().File(heif.name);
  WriteFile(path, heif.bytes);
  RunOptions o;
  o.stdinPath = path;
  Result r = host.Run({"info", "--json", "-"}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  const json line = Lines(r.out).at(0);
  EXPECT_EQ(line["container"], "heif");
  EXPECT_EQ(line["make"], "ACME Optical");
}

TEST(CliContainers, JpegOnlyCommandsRefuseOtherContainersAndChangeNothing) {
  Host host;
  for (const Image& i : Images()) {
    if (std::string(i.container) == "jpeg") continue;
    SCOPED_TRACE(i.name);
    const std::string path = host.dir().File(i.name);
    const std::string out = host.dir().File("out");
    WriteFile(path, i.bytes);
    const std::vector<std::vector<std::string>> commands = {
        {"thumb", "-o", out, path}, {"thumb", "--hide", path}, {"audio", "-o", out, path}, {"rotate", path, out, "90"},
        {"rotate", "--auto", path}};
    for (const auto& args : commands) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      const Result r = host.Run(args);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("not a JPEG file"), std::string::npos) << r.err;
      EXPECT_EQ(ReadFile(path), i.bytes);
      EXPECT_FALSE(FileExists(out));
    }
  }
}

}  // namespace
}  // namespace tsk::test
