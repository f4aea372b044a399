// tskExifGetE35mmFocalLength on built images, with the camera data file in a
// private temporary directory and the profile in a private configuration
// directory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "builder/tiff_builder.h"
#include "focal/camera_table.h"
#include "base/module.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"
#include "tessark/neskcomm.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace {

using tsk::build::CameraFields;
using tsk::build::Order;
using tsk::build::TiffBuilder;
using tsk::test::Bytes;
using tsk::test::ErrorCapture;
using tsk::test::ScopedEnvVar;
using tsk::test::TempDir;
using tsk::test::WriteText;

// Builds one camera record of the data file. The factor is in hundredths, so 480 stands for 4.80.
// The focal range is fixed at 7 to 21 but does not gate the result: the tests below expect a 6 mm
// focal length to use the table's factor all the same. The closing newline lets sections be joined
// directly.
std::string CameraSection(int i, const char* manufacturer, const char* model, int factor) {
  return "[Camera" + std::to_string(i) + "]\nManufacturer=" + manufacturer + "\nMake=" + model +
         "\nConversionFactor=" + std::to_string(factor) + "\nMinFocalLength=7\nMaxFocalLength=21\n";
}

// TotalItemNo must match the number of sections, numbered from 0, because sections past the count
// are not read. The names are lower case because matching is case-sensitive against lower-cased
// image texts. The two acme records must stay adjacent, since a lookup searches only the first run
// of a matching manufacturer.
const std::string kAcmeTable = "[FactorFor35mm]\nVersion=1\nTotalItemNo=3\n" +
                               CameraSection(0, "acme", "x100", 480) + CameraSection(1, "acme", "x200", 600) +
                               CameraSection(2, "zed", "z1", 153);

// The camera table and the auto-detection switch are process-wide, so both are put back before and
// after each test; otherwise a table loaded by one test would answer the next.
class Focal35mmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the temporary directory is made here. The configuration directory stays absent until
    // StoreFactor runs, so a test that stores nothing gets the default factor, 5.5.
    std::filesystem::create_directories(root_.File("tmp"));
    g_cameraTable.ResetForTesting();
    tskEnableAutoDetectConversionFactor(1);
  }
  void TearDown() override {
    g_cameraTable.ResetForTesting();
    tskEnableAutoDetectConversionFactor(1);
  }

  // Asks the library for the directory, so the file lands where the query will look. The name is
  // appended without a separator, which relies on the returned path ending in one. A failed ASSERT
  // leaves this helper only, not the calling test.
  void WriteCameraData(const std::string& text) {
    char dir[NESK_MAX_PATH];
    ASSERT_EQ(NeskGetVarneoTempDir(dir), 1);
    ASSERT_EQ(std::string(dir).rfind(root_.path(), 0), 0u);  // inside this test's directory
    WriteText(std::string(dir) + "Camera.dat", text);
  }
  // Here the factor is plain decimal text, such as 1.6, not hundredths as in the camera table.
  void StoreFactor(const char* value) {
    std::filesystem::create_directories(root_.File("config"));
    WriteText(root_.File("config") + "/varneo32.ini", std::string("[Tessark]\nE35mmConvertFactor=") + value + "\n");
  }
  // The fixture keeps ownership: the returned pointer stays valid until the test ends and must not
  // be closed by the caller. A failed open is recorded, but the test runs on.
  void* Open(const TiffBuilder& tiff) {
    handles_.emplace_back(std::make_unique<tsk::test::Handle>());
    EXPECT_EQ(handles_.back()->Open(files_.WriteTiff(tiff)), 1);
    return handles_.back()->get();
  }
  void* OpenCamera(const CameraFields& fields, Order order = Order::kLittle) {
    TiffBuilder tiff(order);
    tsk::build::AddCameraFields(tiff, fields);
    return Open(tiff);
  }
  // Whether the 35 mm query on h succeeds with mm (to 4 ulps) and the
  // detected flag, its outputs preset to values it never gives.
  static testing::AssertionResult Gives(void* h, double wantMm, int wantDetected) {
    double mm = -1;
    int detected = 7;
    const int r = tskExifGetE35mmFocalLength(h, mm, detected);
    if (r != 1) return testing::AssertionFailure() << "the query returned " << r;
    // DoubleLE accepts less than or almost equal, so passing in both directions means equal within
    // the tolerance. A NaN fails.
    if (!testing::DoubleLE("mm", "want", mm, wantMm) || !testing::DoubleLE("want", "mm", wantMm, mm))
      return testing::AssertionFailure() << "mm " << mm << ", want " << wantMm;
    if (detected != wantDetected)
      return testing::AssertionFailure() << "detected " << detected << ", want " << wantDetected;
    return testing::AssertionSuccess();
  }
  static CameraFields Fields(const char* make, const char* model, uint32_t num, uint32_t den) {
    CameraFields f;
    f.make = make;
    f.model = model;
    f.focalNum = num;
    f.focalDen = den;
    return f;
  }

  // Order matters: root_ comes first because the two variables below take their paths from it, and
  // handles_ comes last so that the handles are destroyed before the files and directories they
  // were opened from.
  TempDir root_;
  ScopedEnvVar xdg_{"XDG_CONFIG_HOME", root_.File("config")};
  ScopedEnvVar tmp_{"TMPDIR", root_.File("tmp")};
  tsk::test::ExifFiles files_;
  std::vector<std::unique_ptr<tsk::test::Handle>> handles_;
};

TEST_F(Focal35mmTest, WithoutAutoDetectionTheProfileFactorIsUsed) {
  WriteCameraData(kAcmeTable);
  tskEnableAutoDetectConversionFactor(0);
  void* h = OpenCamera(Fields("ACME Optical", "ACME X100", 60, 10));
  ErrorCapture errors;
  // The default factor applies: 5.5 * 6.0 mm = 33.0.
  EXPECT_TRUE(Gives(h, 33.0, 0));
  EXPECT_FALSE(g_cameraTable.IsLoaded());  // the table is not even read

  StoreFactor("1.6");
  // The same handle now gives 9.6 mm, so the profile factor is looked up per query and not fixed
  // when the image is opened.
  EXPECT_TRUE(Gives(h, 1.6 * 6.0, 0));
  EXPECT_EQ(errors.Count(), 0u);
}

TEST_F(Focal35mmTest, CameraInTheTableGivesItsFactorInEitherByteOrder) {
  WriteCameraData(kAcmeTable);
  for (Order order : {Order::kLittle, Order::kBig}) {
    // Makes the second byte order load the table afresh instead of reusing the first pass's.
    g_cameraTable.ResetForTesting();
    void* h = OpenCamera(Fields("ACME Optical", "ACME X100", 60, 10), order);
    EXPECT_TRUE(Gives(h, 480 * 0.01 * 6.0, 1)) << tsk::test::OrderName(order);  // 28.8 mm
    // The handle's caches keep the file's case.
    CString make;
    ASSERT_EQ(tskExifGetManufacturerName(h, make), 1);
    EXPECT_EQ(make, "ACME Optical");
  }
}

TEST_F(Focal35mmTest, CamerasTheTableDoesNotGiveFallBackToTheProfileFactor) {
  WriteCameraData(kAcmeTable);
  StoreFactor("2.0");
  struct Case {
    const char* name;
    const char* make;  // null: no Make tag
    const char* model;
  } cases[] = {
      {"model not in the first acme run", "ACME Optical", "ACME X300"},
      {"unknown manufacturer", "Other Corp", "X100"},
      {"no make", nullptr, "ACME X100"},
      {"no model", "ACME Optical", nullptr},
      {"make of three letters not in the table", "QRS", "Z1"},
  };
  // Each image has a focal length of 120/10 = 12 mm, so the stored factor 2.0 gives 24.0. The QRS
  // case carries a model that is in the table, which shows that the manufacturer has to match
  // first.
  for (const Case& c : cases) {
    TiffBuilder tiff;
    if (c.make) tiff.ifd0().Ascii(271, c.make);
    if (c.model) tiff.ifd0().Ascii(272, c.model);
    tiff.exif().Rational(37386, 120, 10);
    EXPECT_TRUE(Gives(Open(tiff), 24.0, 0)) << c.name;
  }
  // The one that is there, for contrast.
  EXPECT_TRUE(Gives(OpenCamera(Fields("Zed Imaging", "Z1 Mark II", 120, 10)), 153 * 0.01 * 12.0, 1));
}

TEST_F(Focal35mmTest, CameraDataFileIsReadOnceForTheProcess) {
  void* h = OpenCamera(Fields("ACME Optical", "ACME X100", 60, 10));
  // Missing at the first query: the table is loaded empty and stays so; the
  // profile's factor (none stored: the default) serves.
  EXPECT_TRUE(Gives(h, 33.0, 0));
  EXPECT_TRUE(g_cameraTable.IsLoaded());
  WriteCameraData(kAcmeTable);
  // The file is valid now, but the table already counts as loaded, so it is not opened again.
  EXPECT_TRUE(Gives(h, 33.0, 0));

  // Loaded at the first query; a later change of the file is not seen, and
  // switching auto-detection off and on again does not reload it.
  g_cameraTable.ResetForTesting();
  EXPECT_TRUE(Gives(h, 480 * 0.01 * 6.0, 1));
  // A reload would show: factor 200 would give 2.00 * 6.0 = 12.0 mm instead of 28.8. The missing
  // Version key does not spoil this, as a file without one still loads.
  WriteCameraData("[FactorFor35mm]\nTotalItemNo=1\n" + CameraSection(0, "acme", "x100", 200));
  tskEnableAutoDetectConversionFactor(0);
  // With the switch off the profile factor serves even though the table is still in memory.
  EXPECT_TRUE(Gives(h, 33.0, 0));
  tskEnableAutoDetectConversionFactor(1);
  EXPECT_TRUE(Gives(h, 480 * 0.01 * 6.0, 1));
}

// A rejected version also marks the table as loaded, so the good file written afterwards is
// ignored and the result stays at 5.5 * 6.0.
TEST_F(Focal35mmTest, WrongVersionLeavesTheTableEmptyForTheProcess) {
  WriteCameraData("[FactorFor35mm]\nVersion=2\nTotalItemNo=1\n" + CameraSection(0, "acme", "x100", 480));
  void* h = OpenCamera(Fields("ACME Optical", "ACME X100", 60, 10));
  EXPECT_TRUE(Gives(h, 33.0, 0));
  WriteCameraData(kAcmeTable);
  EXPECT_TRUE(Gives(h, 33.0, 0));
}

TEST_F(Focal35mmTest, NoUsableFocalLengthFailsWithoutTouchingTheOutputs) {
  WriteCameraData(kAcmeTable);
  struct Case {
    const char* name;
    bool focal;
    uint32_t num, den;
  } cases[] = {
      {"no FocalLength tag", false, 0, 0},
      {"zero denominator", true, 60, 0},
      {"zero over zero", true, 0, 0},
  };
  ErrorCapture errors;
  for (const Case& c : cases) {
    TiffBuilder tiff;
    tiff.ifd0().Ascii(271, "ACME Optical").Ascii(272, "ACME X100");
    // An exposure time keeps the Exif directory from being empty in the case without a focal
    // length.
    tiff.exif().Rational(33434, 1, 125);
    if (c.focal) tiff.exif().Rational(37386, c.num, c.den);
    void* h = Open(tiff);
    // Preset anew for each case, so that a write by the failing query would show.
    double mm = -1;
    int detected = 7;
    EXPECT_EQ(tskExifGetE35mmFocalLength(h, mm, detected), 0) << c.name;
    EXPECT_EQ(mm, -1) << c.name;
    EXPECT_EQ(detected, 7) << c.name;
  }
  double mm = -1;
  int detected = 7;
  // Checked before the null handle is tried: an image without a usable focal length fails
  // silently, and the count of 1 below then belongs to the null handle alone.
  EXPECT_EQ(errors.Count(), 0u);
  // A null handle is a bad argument, reported.
  EXPECT_EQ(tskExifGetE35mmFocalLength(nullptr, mm, detected), 0);
  EXPECT_EQ(errors.Count(), 1u);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

// The switch keeps the raw number instead of reducing it to 0 or 1, and a nonzero value such as 5
// turns detection on.
TEST_F(Focal35mmTest, AutoDetectionSwitchIsStoredAsGiven) {
  tskEnableAutoDetectConversionFactor(5);
  EXPECT_EQ(g_bAutoDetectFactor.load(), 5);
  WriteCameraData(kAcmeTable);
  // x200 is the second acme record, so the search has to go past x100 within the run; 6.00 * 6.0 =
  // 36.0 mm.
  EXPECT_TRUE(Gives(OpenCamera(Fields("ACME Optical", "ACME X200", 60, 10)), 600 * 0.01 * 6.0, 1));
  tskEnableAutoDetectConversionFactor(0);
  EXPECT_EQ(g_bAutoDetectFactor.load(), 0);
}

}  // namespace
