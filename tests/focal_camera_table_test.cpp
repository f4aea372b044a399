#include "focal/camera_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/cfile.h"
#include "platform/profile.h"
#include "support/fault_env.h"
#include "support/test_util.h"

namespace {

using tsk::test::Bytes;
using tsk::test::TempDir;

struct Camera {
  std::string manufacturer, model;
  int factor = 480, minimum = 7, maximum = 21;
};

constexpr int kCountOfCameras = INT_MIN;

// The text of a camera data file: the header (TotalItemNo = total, by
// default the number of cameras) and one section per camera, numbered from
// first.
std::string CameraFile(const std::vector<Camera>& cameras, int total = kCountOfCameras, int first = 0,
                       const char* version = "1") {
  std::string s = "[FactorFor35mm]\n";
  if (version) s += std::string("Version=") + version + "\n";
  s += "TotalItemNo=" + std::to_string(total == kCountOfCameras ? static_cast<int>(cameras.size()) : total) + "\n";
  int i = first;
  for (const Camera& c : cameras) {
    s += "\n[Camera" + std::to_string(i++) + "]\n";
    s += "Manufacturer=" + c.manufacturer + "\nMake=" + c.model + "\n";
    s += "ConversionFactor=" + std::to_string(c.factor) + "\nMinFocalLength=" + std::to_string(c.minimum) +
         "\nMaxFocalLength=" + std::to_string(c.maximum) + "\n";
  }
  return s;
}

class CameraTableTest : public ::testing::Test {
 protected:
  // Loads text as the camera data file into table_; Load's result.
  BOOL LoadText(const std::string& text) {
    tsk::test::WriteFile(path_, Bytes(text.begin(), text.end()));
    return table_.Load(path_.c_str());
  }
  std::vector<std::string> Models() const {
    std::vector<std::string> m;
    for (int i = 0; i < table_.GetCount(); ++i) m.push_back(table_.GetAt(i).model.c_str());
    return m;
  }
  int Find(const char* make, const char* model) const {
    CAMERA_INFO record;
    return table_.Lookup(make, model, record);
  }

  TempDir dir_;
  std::string path_ = dir_.File("Camera.dat");
  CCameraTable table_;
};

TEST_F(CameraTableTest, LoadsEveryValidCameraInFileOrder) {
  ASSERT_EQ(LoadText(CameraFile({{"acme", "x100", 480, 7, 21}, {"zed", "z1", 153, 18, 55}})), 1);
  EXPECT_TRUE(table_.IsLoaded());
  ASSERT_EQ(table_.GetCount(), 2);
  const CAMERA_INFO& a = table_.GetAt(0);
  EXPECT_EQ(a.manufacturer, "acme");
  EXPECT_EQ(a.model, "x100");
  EXPECT_EQ(a.conversionFactor, 480);
  EXPECT_EQ(a.minFocalLength, 7);
  EXPECT_EQ(a.maxFocalLength, 21);
  EXPECT_EQ(table_.GetAt(1).model, "z1");
}

TEST_F(CameraTableTest, SkipsInvalidSectionsAndReadsOnAfterThem) {
  ASSERT_EQ(LoadText(CameraFile({{"acme", "zero-factor", 0},
                                 {"", "no-manufacturer"},
                                 {"acme", ""},
                                 {"acme", "negative-factor", -480},
                                 {"acme", "zero-min", 480, 0, 21},
                                 {"acme", "negative-max", 480, 7, -1},
                                 {"acme", "kept"}})),
            1);
  EXPECT_EQ(Models(), std::vector<std::string>{"kept"});
}

// A file of as many sections as the profile size limit holds (280,000
// headers in about 4 MB) is read in one pass: every section is found by its
// name, the last one as well as the first. (Reading it was quadratic once:
// about 20 minutes.)
TEST_F(CameraTableTest, FileOfManySectionsIsReadWhole) {
  constexpr int kSections = 280000;
  std::string text = "[FactorFor35mm]\nVersion=1\nTotalItemNo=" + std::to_string(kSections) + "\n";
  for (int i = 0; i < kSections; ++i) {
    text += "[Camera" + std::to_string(i) + "]\n";
    if (i == 0 || i == kSections / 2 || i == kSections - 1)
      text += "Manufacturer=acme\nMake=m" + std::to_string(i) +
              "\nConversionFactor=480\nMinFocalLength=7\nMaxFocalLength=21\n";
  }
  ASSERT_LE(text.size(), tsk::kMaxProfileBytes);
  ASSERT_EQ(LoadText(text), 1);
  EXPECT_EQ(Models(), (std::vector<std::string>{"m0", "m140000", "m279999"}));
}

TEST_F(CameraTableTest, ReadsOnlyTheSectionsTheCountNames) {
  // Camera0 is missing and skipped, Camera1 is loaded, Camera2 is past the count.
  ASSERT_EQ(LoadText(CameraFile({{"acme", "one"}, {"acme", "two"}}, 2, 1)), 1);
  EXPECT_EQ(Models(), std::vector<std::string>{"one"});
  // No count: nothing is read.
  ASSERT_EQ(LoadText(CameraFile({{"acme", "x"}}, 0)), 1);
  EXPECT_EQ(table_.GetCount(), 0);
  ASSERT_EQ(LoadText(CameraFile({{"acme", "x"}}, -3)), 1);
  EXPECT_EQ(table_.GetCount(), 0);
}

TEST_F(CameraTableTest, HugeCountReadsTheSectionsThatExistInIndexOrder) {
  std::string text = CameraFile({}, 2147483647);
  text += "[Camera7]\nManufacturer=acme\nMake=seven\nConversionFactor=1\nMinFocalLength=1\nMaxFocalLength=1\n";
  text += "[Camera07]\nManufacturer=acme\nMake=not-seven\nConversionFactor=1\nMinFocalLength=1\nMaxFocalLength=1\n";
  text += "[ camera2 ]\nmanufacturer = acme\nMAKE = two\nconversionfactor=1\nminfocallength=1\nmaxfocallength=1\n";
  text += "[Camera2147483647]\nManufacturer=acme\nMake=past\nConversionFactor=1\nMinFocalLength=1\nMaxFocalLength=1\n";
  ASSERT_EQ(LoadText(text), 1);
  EXPECT_EQ(Models(), (std::vector<std::string>{"two", "seven"}));
}

TEST_F(CameraTableTest, OnlyVersionOneLoadsCameras) {
  struct Case {
    const char* version;  // null: no Version key
    BOOL result;
    int count;
  } cases[] = {{"1", 1, 1}, {nullptr, 1, 1}, {"2", 0, 0}, {"0", 0, 0}, {"one", 0, 0}, {"", 1, 1}};
  for (const Case& c : cases) {
    const char* name = c.version ? c.version : "(none)";
    EXPECT_EQ(LoadText(CameraFile({{"acme", "x100"}}, kCountOfCameras, 0, c.version)), c.result) << name;
    EXPECT_TRUE(table_.IsLoaded());
    EXPECT_EQ(table_.GetCount(), c.count) << name;
  }
}

TEST_F(CameraTableTest, UnreadableFileLoadsAnEmptyTable) {
  EXPECT_EQ(table_.Load(dir_.File("missing.dat").c_str()), 1);
  EXPECT_TRUE(table_.IsLoaded());
  EXPECT_EQ(table_.GetCount(), 0);

  CCameraTable other;
  EXPECT_EQ(other.Load(dir_.path().c_str()), 1) << "a directory";
  EXPECT_EQ(other.GetCount(), 0);
}

// Writers replace the file whole, so a reader takes no lock: a file that
// another open holds is read all the same.
TEST_F(CameraTableTest, FileHeldByAnotherOpenIsRead) {
  std::string text = CameraFile({{"acme", "x100"}});
  tsk::test::WriteFile(path_, Bytes(text.begin(), text.end()));
  CFile holder;
  ASSERT_TRUE(holder.Open(path_.c_str(), CFile::modeReadWrite));  // a writer holds it
  EXPECT_EQ(table_.Load(path_.c_str()), 1);
  EXPECT_EQ(table_.GetCount(), 1);
}

TEST_F(CameraTableTest, RunningOutOfMemoryEmptiesTheTable) {
  std::string text = CameraFile({{"acme", "a"}, {"acme", "b"}, {"acme", "c"}});
  tsk::test::WriteFile(path_, Bytes(text.begin(), text.end()));
  tsk::test::FaultEnv env;
  env.FailAt(tsk::test::Op::kAlloc, 1, tsk::test::Fault::kMemoryError);
  {
    tsk::test::ScopedEnv scoped(&env);
    EXPECT_EQ(table_.Load(path_.c_str()), 0);
  }
  EXPECT_EQ(env.Injected(), 1);
  EXPECT_TRUE(table_.IsLoaded());
  EXPECT_EQ(table_.GetCount(), 0);
}

TEST_F(CameraTableTest, LoadReplacesWhatAnEarlierLoadHeld) {
  ASSERT_EQ(LoadText(CameraFile({{"acme", "old"}})), 1);
  ASSERT_EQ(LoadText(CameraFile({{"acme", "new"}})), 1);
  EXPECT_EQ(Models(), std::vector<std::string>{"new"});
  table_.Clear();
  EXPECT_EQ(table_.GetCount(), 0);
  EXPECT_TRUE(table_.IsLoaded());
}

TEST_F(CameraTableTest, LookupCopiesTheNumbersOfTheMatch) {
  ASSERT_EQ(LoadText(CameraFile({{"zed", "z1", 153, 18, 55}, {"acme", "x100", 480, 7, 21}})), 1);
  CAMERA_INFO record;
  ASSERT_EQ(table_.Lookup("acme optical", "acme x100", record), 1);
  EXPECT_EQ(record.conversionFactor, 480);
  EXPECT_EQ(record.minFocalLength, 7);
  EXPECT_EQ(record.maxFocalLength, 21);
}

TEST_F(CameraTableTest, LookupSearchesOnlyTheFirstMatchingManufacturerRun) {
  struct Case {
    std::vector<Camera> cameras;
    const char* make;
    const char* model;
    int expected;
  } cases[] = {
      {{{"acme", "x100"}, {"acme", "x200"}, {"zed", "z1"}}, "acme optical", "acme x200", 1},
      // The run of acme ends at zed: x300 is not there.
      {{{"acme", "x100"}, {"acme", "x200"}, {"zed", "z1"}}, "acme optical", "acme x300", -1},
      // A later run of the same manufacturer is never reached.
      {{{"acme", "x100"}, {"zed", "z1"}, {"acme", "x300"}}, "acme optical", "acme x300", -1},
      {{{"acme", "x100"}, {"zed", "z1"}, {"acme", "x300"}}, "zed", "z1 mk2", 1},
      // Records before the first match do not stop the search.
      {{{"zed", "z1"}, {"acme", "x100"}}, "acme", "x100", 1},
      // Texts are contained, not equal; the first contained model wins.
      {{{"acme", "x10"}, {"acme", "x100"}}, "acme", "acme x100", 0},
      // Case-sensitive: the caller lower-cases the image's texts.
      {{{"acme", "x100"}}, "ACME", "x100", -1},
      {{{"acme", "x100"}}, "acme", "X100", -1},
      {{{"acme", "x100"}}, "", "", -1},
      {{}, "acme", "x100", -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LoadText(CameraFile(c.cameras)), 1);
    EXPECT_EQ(Find(c.make, c.model), c.expected) << c.make << " / " << c.model;
  }
}

// The example file shipped with the project stays loadable in full, each
// camera it names finds its own entry, and no entry is taken for a camera
// it does not describe: one whose name begins with, or is begun by, a named
// camera's.
TEST_F(CameraTableTest, ShippedExampleLoadsEveryCameraAndMatchesOnlyItsOwn) {
  const std::string example = std::string(TSK_SOURCE_DIR) + "/resources/Camera.dat.example";
  ASSERT_EQ(table_.Load(example.c_str()), 1);
  tsk::Profile file = tsk::Profile::Read(example);
  EXPECT_EQ(table_.GetCount(), file.GetInt("FactorFor35mm", "TotalItemNo", 0));
  EXPECT_EQ(static_cast<int>(file.SectionNames().size()), table_.GetCount() + 1);
  for (int i = 0; i < table_.GetCount(); ++i) {
    const CAMERA_INFO& own = table_.GetAt(i);
    CAMERA_INFO record;
    EXPECT_EQ(table_.Lookup(own.manufacturer + " corporation", own.model, record), i) << own.model;
    EXPECT_EQ(table_.Lookup(own.manufacturer, own.model + "   ", record), i) << own.model;  // trailing blanks
    // A longer name is another camera: no entry, or that camera's own.
    for (const char* more : {"0", " mark ii"}) {
      const CString other = own.model + more;
      const int found = table_.Lookup(own.manufacturer, other, record);
      if (found >= 0) EXPECT_EQ(table_.GetAt(found).model, other) << own.model;
    }
  }
  struct Case {
    const char* make;
    const char* model;
    int factor;  // 0: no entry
  } cases[] = {
      {"nikon corporation", "nikon d70", 152},
      {"nikon corporation", "nikon d700", 100},
      {"nikon corporation", "nikon d70s", 0},
      {"nikon", "coolpix p1", 484},
      {"nikon", "coolpix p100", 0},
      {"nikon", "coolpix p1000", 0},
      {"canon", "canon eos 40d", 162},
      {"canon", "canon eos 400d digital", 0},
      {"canon", "canon powershot s40", 487},
      {"canon", "canon powershot s400", 0},
      {"canon", "canon digital ixus", 661},
      {"canon", "canon digital ixus 70", 0},
      {"panasonic", "dmc-fz30", 484},
      {"panasonic", "dmc-fz300", 0},
      {"olympus imaging corp.", "e-1", 200},
      {"olympus imaging corp.", "e-10", 0},
      {"olympus imaging corp.", "e-m1", 0},
      {"eastman kodak company", "kodak cx7530 zoom digital camera", 603},
  };
  for (const Case& c : cases) {
    CAMERA_INFO record;
    const int found = table_.Lookup(c.make, c.model, record);
    if (c.factor == 0) {
      EXPECT_EQ(found, -1) << c.model;
      continue;
    }
    ASSERT_GE(found, 0) << c.model;
    EXPECT_EQ(record.conversionFactor, c.factor) << c.model;
  }
}

// WholeModel=1 asks for the whole model text; without it a part is enough.
TEST_F(CameraTableTest, WholeModelMatchesTheWholeModelOnly) {
  ASSERT_EQ(LoadText("[FactorFor35mm]\nTotalItemNo=2\n"
                     "[Camera0]\nManufacturer=acme\nMake=acme x1\nWholeModel=1\nConversionFactor=480\n"
                     "MinFocalLength=5\nMaxFocalLength=50\n"
                     "[Camera1]\nManufacturer=acme\nMake=x2\nConversionFactor=600\n"
                     "MinFocalLength=5\nMaxFocalLength=50\n"),
            1);
  EXPECT_EQ(Find("acme optical", "acme x1"), 0);
  EXPECT_EQ(Find("acme optical", "acme x1 "), 0);
  EXPECT_EQ(Find("acme optical", "acme x10"), -1);
  EXPECT_EQ(Find("acme optical", "new acme x1"), -1);
  EXPECT_EQ(Find("acme optical", "acme x20"), 1);
}

}  // namespace
