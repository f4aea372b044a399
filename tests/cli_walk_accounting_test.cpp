// A directory walk accounts for every file it was asked to consider: a file
// named as an image (or chosen by --ext) that is empty, cut short or no
// image gives a record with its error in every output, a file read whole
// but damaged says so in its warnings, and the exit status tells.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/jpeg_builder.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using build::Order;
using json = nlohmann::ordered_json;

Bytes Cut(Bytes b, size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

Bytes Plus(Bytes b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
  return b;
}

// What a row's file must give: an error record with this code, a record
// with a warning of this code (0: none), or nothing at all.
enum class Gives { kError, kWarning, kClean, kNothing };

struct Row {
  const char* name;
  Bytes bytes;
  Gives gives;
  int code;                // of the error or warning
  const char* words;       // part of its message
};

std::vector<Row> Rows() {
  const Bytes jpeg = CameraJpeg(Order::kLittle);
  const size_t exifEnd = 4 + ((size_t(jpeg[4]) << 8) | jpeg[5]);  // past the Exif segment after SOI
  return {
      {"empty.jpg", {}, Gives::kError, 5000, "empty file"},
      {"text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}, Gives::kError, 5000, "not an image tessark reads: text"},
      {"soi-only.JPEG", {0xFF, 0xD8, 0xFF}, Gives::kError, 4020, "cut short"},
      {"cut-in-app0.jpg", Cut(build::EncodeTestImage(8, 8), 10), Gives::kError, 4020, "cut short"},
      // Cut after the Exif segment: every value is there, the image is not.
      {"cut-after-exif.jpg", Cut(jpeg, exifEnd + 3), Gives::kWarning, 4020, "image data are cut short"},
      {"cut-in-data.jpg", Cut(jpeg, jpeg.size() - 4), Gives::kWarning, 4020, "image data are cut short"},
      {"no-exif-cut.jpg", Cut(build::EncodeTestImage(8, 8), build::EncodeTestImage(8, 8).size() - 2),
       Gives::kError, 4020, "cut short"},
      // Bytes after the end-of-image marker are a maker's trailer, no fault.
      {"trailer.jpg", Plus(jpeg, Bytes(70000, 0x00)), Gives::kClean, 0, ""},
      {"whole.jpg", jpeg, Gives::kClean, 0, ""},
      {"plain.jpg", build::EncodeTestImage(8, 8), Gives::kClean, 0, ""},
      // Not named as an image and no image: passed over, as before.
      {"notes.txt", {'h', 'e', 'l', 'l', 'o'}, Gives::kNothing, 0, ""},
      {"b.dat", {0xFF, 0xD8}, Gives::kNothing, 0, ""},
  };
}

TEST(CliWalkAccounting, EveryFileNamedAsAnImageGivesOneRecordAndTheExitStatusTells) {
  Host host;
  const std::string root = host.dir().File("tree");
  std::filesystem::create_directories(root + "/sub");
  const std::vector<Row> rows = Rows();
  std::map<std::string, const Row*> byPath;
  for (const Row& row : rows) {
    const std::string path = root + "/sub/" + row.name;
    WriteFile(path, row.bytes);
    byPath[path] = &row;
  }
  const size_t records = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.gives != Gives::kNothing; });
  const size_t failed = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.gives == Gives::kError; });
  const size_t warned = std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.gives == Gives::kWarning; });

  Result r = host.Run({"info", "--json", "-r", root});
  EXPECT_EQ(r.status, 1) << r.err;
  std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), records) << r.out;
  for (const json& j : lines) {
    const std::string file = j["file"];
    ASSERT_TRUE(byPath.count(file)) << file;
    const Row& row = *byPath[file];
    SCOPED_TRACE(row.name);
    EXPECT_NE(row.gives, Gives::kNothing);
    if (row.gives == Gives::kError) {
      ASSERT_TRUE(j.contains("error")) << j.dump();
      EXPECT_EQ(j["error"]["code"], row.code);
      EXPECT_NE(j["error"]["message"].get<std::string>().find(row.words), std::string::npos) << j.dump();
      continue;
    }
    ASSERT_FALSE(j.contains("error")) << j.dump();
    ASSERT_TRUE(j["warnings"].is_array());
    if (row.gives == Gives::kClean) {
      EXPECT_TRUE(j["warnings"].empty()) << j.dump();
      continue;
    }
    ASSERT_EQ(j["warnings"].size(), 1u) << j.dump();
    EXPECT_EQ(j["warnings"][0]["code"], row.code);
    EXPECT_NE(j["warnings"][0]["message"].get<std::string>().find(row.words), std::string::npos) << j.dump();
    EXPECT_EQ(j["exif"], true);  // the values are read all the same
    EXPECT_FALSE(j["make"].is_null());
  }
  // Each error and warning also a line on stderr.
  EXPECT_EQ(static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\n')), failed + warned) << r.err;

  // CSV: a row for each, the failed ones with their code; the table: a
  // block for each; the report: each in "files that failed".
  r = host.Run({"info", "--csv", "-r", root});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(static_cast<size_t>(std::count(r.out.begin(), r.out.end(), '\n')), records + 1) << r.out;
  EXPECT_NE(r.out.find("/sub/empty.jpg,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",4020: the image data are cut short"), std::string::npos) << r.out;
  r = host.Run({"info", "-r", root});
  EXPECT_EQ(r.status, 1);
  size_t blocks = 0;
  for (const Row& row : rows)
    if (r.out.find(root + "/sub/" + row.name + "\n") != std::string::npos) ++blocks;
  EXPECT_EQ(blocks, records) << r.out;
  EXPECT_NE(r.out.find("  Warning           the image data are cut short"), std::string::npos) << r.out;
  r = host.Run({"report", "--json-summary", root});
  EXPECT_EQ(r.status, 1);
  const json summary = json::parse(r.out);
  EXPECT_EQ(summary["files"], records);
  EXPECT_EQ(summary["failed"], failed);
  EXPECT_EQ(summary["failures"].size(), failed + warned) << summary["failures"].dump();

  // With --ext the extensions asked for are accounted for, whatever they are.
  r = host.Run({"info", "--json", "-r", "--ext", "txt", root});
  EXPECT_EQ(r.status, 1);
  lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0]["file"], root + "/sub/notes.txt");
  EXPECT_EQ(lines[0]["error"]["code"], 5000);

  // A tree of whole files only still ends with status 0.
  const std::string good = host.dir().File("good");
  std::filesystem::create_directories(good);
  WriteFile(good + "/a.jpg", CameraJpeg(Order::kBig));
  WriteFile(good + "/notes.txt", Bytes{'x'});
  r = host.Run({"info", "--json", good});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 1u);
}

// --files-from: names one per line or NUL-separated (find -print0), from
// a file or standard input; each listed name counts as named on the line.
TEST(CliFilesFrom, ListsOfNamesAsFindWritesThem) {
  Host host;
  const std::string dir = host.dir().File("p");
  std::filesystem::create_directories(dir + "/sub");
  const Bytes jpeg = CameraJpeg(Order::kLittle);
  const std::string odd = dir + "/new\nline.jpg";  // only a NUL-separated list can name it
  for (const std::string& f : {dir + "/a b.jpg", dir + "/sub/c.jpg", odd, dir + "/-"}) WriteFile(f, jpeg);
  WriteFile(dir + "/notes.txt", Bytes{'x'});

  const struct {
    const char* what;
    std::string list;
    bool nul;
    std::vector<std::string> files;  // the records, in order
    int status;
  } rows[] = {
      {"lines, a CRLF and a blank line", dir + "/a b.jpg\r\n\n" + dir + "/sub\n", false,
       {dir + "/a b.jpg", dir + "/sub/c.jpg"}, 0},
      {"a named non-image gives its error", dir + "/notes.txt\n" + dir + "/a b.jpg", false,
       {dir + "/notes.txt", dir + "/a b.jpg"}, 1},
      {"NUL-separated, a newline in a name", odd + std::string(1, '\0') + dir + "/a b.jpg" + std::string(1, '\0'), true,
       {odd, dir + "/a b.jpg"}, 0},
      // Standard input holds an image here: the list's "-" is not read from it.
      {"a name '-' is a file, not standard input", "-\n", false, {"./-"}, 1},
      {"a missing file is named in its error", dir + "/gone.jpg\n", false, {dir + "/gone.jpg"}, 1},
      {"an empty list names nothing", "", false, {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string list = host.dir().File("list");
    WriteFile(list, Bytes(row.list.begin(), row.list.end()));
    std::vector<std::string> args = {"info", "--json", "--files-from", "-"};
    if (row.nul) args.push_back("-0");
    RunOptions options;
    options.stdinPath = list;
    if (row.files == std::vector<std::string>{"./-"}) {
      args = {"info", "--json", "--files-from", list};
      options.stdinPath = dir + "/a b.jpg";
    }
    Result r = host.Run(args, options);
    EXPECT_EQ(r.status, row.status) << r.err;
    std::vector<std::string> files;
    for (const json& j : Lines(r.out)) files.push_back(j["file"]);
    EXPECT_EQ(files, row.files);
  }

  // Refused before anything is read: no name and no list, -0 without a
  // list, standard input asked for twice; a list that cannot be read.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* words;
  } refusals[] = {
      {{"info"}, 2, "--files-from LIST"},
      {{"info", "-0", dir}, 2, "give a LIST"},
      {{"info", "--files-from", "-", "-"}, 2, "standard input"},
      {{"report", "--json-summary", "--files-from", dir + "/none"}, 1, "No such file or directory"},
  };
  for (const auto& row : refusals) {
    Result r = host.Run(row.args);
    EXPECT_EQ(r.status, row.status) << row.args.back();
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(row.words), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace tsk::test
