// Many handles on many threads at once: every answer, text, report and
// extracted file must be exactly what one thread alone gets for that file.
//
// The files are built ones of many kinds (both byte orders, cameras the
// camera table knows and does not, thumbnails, clips, missing directories,
// cut-off and damaged files) and copies of the real camera files when they
// are there. Each thread works on copies of its own, because an open file is
// held locked. The threads run first in the process: nothing is made yet
// (formatters, camera table, 35 mm factor), so they race to make it.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "builder/jpeg_builder.h"
#include "builder/sample.h"
#include "builder/tiff_builder.h"
#include "focal/camera_table.h"
#include "focal/convert_factor.h"
#include "support/corpus.h"
#include "support/exif_fixture.h"
#include "support/queries.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::CameraFields;
using build::Order;
using build::TiffBuilder;

constexpr int kThreads = 8;
constexpr size_t kFiles = 500;

const char kCameraTable[] =
    "[FactorFor35mm]\nVersion=1\nTotalItemNo=2\n"
    "[Camera0]\nManufacturer=acme\nMake=x100\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n"
    "[Camera1]\nManufacturer=zed\nMake=z1\nConversionFactor=153\nMinFocalLength=5\nMaxFocalLength=50\n";

// Everything the library answers for one file, as one text: each call's
// result, its values and the code it reported, the extracted thumbnail and
// clip by size and digest. outDir is private to the caller.
std::string Answers(const std::string& path, const std::string& outDir) {
  NeskClearErrInfo();
  void* h = nullptr;
  const int opened = tskExifGetDataBegin(path.c_str(), 1, &h);
  std::string r;
  for (const std::string& line : OpenAnswers(opened, h, outDir + "/out", false)) r += line + '\n';
  return r;
}

// File i of the built kinds: fields, byte order and parts vary with i, so
// that neighbouring files differ and dates share days and minutes as a
// folder's photos do.
Bytes BuiltFile(size_t i, const std::vector<Bytes>& samples) {
  const Order order = i % 2 ? Order::kBig : Order::kLittle;
  switch (i % 10) {
    case 0:
    case 1:
      return samples[i / 10 % samples.size()];
    case 2: {  // a cut-off copy of a sample
      const Bytes& whole = samples[i % samples.size()];
      return Bytes(whole.begin(), whole.begin() + static_cast<long>((i * 7919) % whole.size()));
    }
    case 3:
      return build::JpegBuilder().Jfif().Body().bytes();  // no Exif at all
    default: {
      static const char* const makes[][2] = {
          {"ACME Optical", "ACME X100"}, {"Zed Corp.", "Zed Z1 Mark II"}, {"Other", "Model 7"}, {"ACME", "X200"}};
      CameraFields f;
      f.make = makes[i % 4][0];
      f.model = makes[i % 4][1];
      char date[32];
      std::snprintf(date, sizeof date, "20%02zu:%02zu:%02zu %02zu:%02zu:%02zu", 10 + i % 15, 1 + i % 12, 1 + i % 28,
                    i % 24, i / 7 % 60, i % 60);
      f.dateTaken = date;
      f.flash = static_cast<uint16_t>(i % 3 == 0 ? 0x10 : 0x19);
      f.exposureNum = 1 + static_cast<uint32_t>(i % 4);
      f.exposureDen = static_cast<uint32_t>(i % 9 == 0 ? 0 : 30 * (1 + i % 5));
      f.fNumberNum = static_cast<uint32_t>(18 + i % 60);
      f.focalNum = static_cast<uint32_t>(50 + i * 3 % 900);
      f.biasNum = static_cast<int32_t>(i % 7) - 3;
      f.width = static_cast<uint32_t>(640 + i);
      f.dimensionsAsShort = i % 3 == 1;
      TiffBuilder tiff(order);
      build::AddCameraFields(tiff, f);
      if (i % 5 == 0) tiff.Thumbnail(Bytes(samples[0].begin(), samples[0].begin() + 1000 + i));
      if (i % 13 == 0) tiff.exif().Raw(0x829A, build::kRational, 1, 0xFFFFFF00u);  // value past the end
      return build::ExifJpeg(tiff.Build());
    }
  }
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.File("tmp"));
    std::filesystem::create_directories(root_.File("config"));
    char dir[NESK_MAX_PATH];
    ASSERT_EQ(NeskGetVarneoTempDir(dir), 1);
    WriteText(std::string(dir) + "Camera.dat", kCameraTable);
    WriteText(root_.File("config") + "/varneo32.ini", "[Tessark]\nE35mmConvertFactor=1.6\n");
    ForgetSharedState();
  }
  void TearDown() override { ForgetSharedState(); }

  // The camera table and the factor are read again by the next query.
  static void ForgetSharedState() {
    g_cameraTable.ResetForTesting();
    tsk::DropConvertFactorCache();
    tskEnableAutoDetectConversionFactor(1);
  }

  // The files every thread works on: the corpus first, then built ones.
  std::vector<Bytes> Files() {
    std::vector<Bytes> files;
    for (const std::string& path : CorpusFiles())
      if (files.size() < kFiles / 2) files.push_back(ReadFile(path));
    std::vector<Bytes> samples;
    for (Order order : {Order::kLittle, Order::kBig})
      for (bool clip : {true, false}) {
        build::SampleOptions o;
        o.order = order;
        o.clip = clip;
        o.width = 64;
        o.height = 48;
        o.gpsIfd = clip;
        samples.push_back(build::MakeSampleJpeg(o));
      }
    for (size_t i = 0; files.size() < kFiles; ++i) files.push_back(BuiltFile(i, samples));
    return files;
  }

  TempDir root_;
  ScopedEnvVar xdg_{"XDG_CONFIG_HOME", root_.File("config")};
  ScopedEnvVar tmp_{"TMPDIR", root_.File("tmp")};
};

TEST_F(ThreadsTest, EveryThreadGetsTheAnswersOfASingleThread) {
  const std::vector<Bytes> files = Files();
  // Copies per thread, and one set for the run on this thread alone.
  std::vector<std::vector<std::string>> paths(kThreads + 1);
  for (int t = 0; t <= kThreads; ++t) {
    const std::string dir = root_.File("t" + std::to_string(t));
    std::filesystem::create_directories(dir + "/out");
    for (size_t i = 0; i < files.size(); ++i) {
      paths[t].push_back(dir + "/" + std::to_string(i) + ".jpg");
      WriteFile(paths[t].back(), files[i]);
    }
  }

  // The threads go first, so that they also race to make what is made
  // once per process (formatters, tables, the factor); each starts at
  // another file, all at once.
  std::vector<std::vector<std::string>> got(kThreads, std::vector<std::string>(files.size()));
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string out = root_.File("t" + std::to_string(t) + "/out");
      start.arrive_and_wait();
      for (size_t k = 0; k < files.size(); ++k) {
        const size_t i = (k + static_cast<size_t>(t) * files.size() / kThreads) % files.size();
        got[t][i] = Answers(paths[t][i], out);
      }
    });
  for (std::thread& th : threads) th.join();

  ForgetSharedState();
  std::vector<std::string> expected;
  for (const std::string& path : paths[kThreads]) expected.push_back(Answers(path, root_.File("t8/out")));

  int mismatches = 0;
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < files.size(); ++i)
      if (got[t][i] != expected[i] && ++mismatches <= 3)
        ADD_FAILURE() << "thread " << t << ", file " << i << ":\n" << got[t][i] << "alone:\n" << expected[i];
  EXPECT_EQ(mismatches, 0);
  // The run exercised what it is meant to: cameras found in the table,
  // thumbnails and clips extracted, files refused.
  std::string all;
  for (const std::string& e : expected) all += e;
  EXPECT_NE(all.find("(equiv.)\n"), std::string::npos) << "no camera found in the table";
  EXPECT_NE(all.find("(equiv.)*\n"), std::string::npos) << "the profile factor never used";
  EXPECT_NE(all.find("\nthumbnail: 1 "), std::string::npos);
  EXPECT_NE(all.find("\nclip: 1 "), std::string::npos);
  EXPECT_NE(all.find("open: 0 "), std::string::npos);
}

}  // namespace
}  // namespace tsk::test
