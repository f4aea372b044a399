// The 35 mm equivalent's rules over built images (builder/focal_cases.h):
// each case gives the same value, detected flag, rule and display text
// through the library's query and text 1006, and through the host's JSON,
// readable table and `tessark factor FILE`. The camera data file is found in
// $XDG_DATA_HOME/tessark, the private temporary directory holding none.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/module.h"
#include "builder/focal_cases.h"
#include "focal/camera_table.h"
#include "support/cli_host.h"
#include "support/exif_fixture.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace {

using tsk::build::FocalCase;
using tsk::test::ErrorCapture;
using tsk::test::Host;
using tsk::test::ScopedEnvVar;
using tsk::test::TempDir;
using tsk::test::WriteFile;
using tsk::test::WriteText;

const char* RuleName(int rule) {
  switch (rule) {
    case TSK_FOCAL_FILE: return "file";
    case TSK_FOCAL_CAMERA_TABLE: return "camera table";
    case TSK_FOCAL_SENSOR: return "sensor";
    case TSK_FOCAL_USER_FACTOR: return "user factor";
  }
  return "?";
}

class FocalRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_.File("tmp"));
    std::filesystem::create_directories(root_.File("data/tessark"));
    WriteText(root_.File("data/tessark/Camera.dat"), tsk::build::FocalCaseCameraData());
    g_cameraTable.ResetForTesting();
  }
  void TearDown() override {
    g_cameraTable.ResetForTesting();
    tskEnableAutoDetectConversionFactor(1);
  }

  TempDir root_;
  ScopedEnvVar config_{"XDG_CONFIG_HOME", root_.File("config")};
  ScopedEnvVar tmp_{"TMPDIR", root_.File("tmp")};
  ScopedEnvVar dataHome_{"XDG_DATA_HOME", root_.File("data")};
  ScopedEnvVar dataDirs_{"XDG_DATA_DIRS", root_.File("none")};
};

TEST_F(FocalRulesTest, QueryAndTextGiveEachCasesValueDetectedAndRule) {
  for (const FocalCase& c : tsk::build::FocalCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = root_.File(c.name + ".jpg");
    WriteFile(path, c.jpeg);
    tskEnableAutoDetectConversionFactor(c.autoDetect ? 1 : 0);
    tsk::test::Handle h;
    ASSERT_EQ(h.Open(path), 1);
    ErrorCapture errors;
    double mm = -1;
    int detected = 7;
    EXPECT_EQ(tskExifGetE35mmFocalLength(h.get(), mm, detected), c.mm ? 1 : 0);
    double ruleMm = -1;
    int ruleDetected = 7, rule = 0;
    EXPECT_EQ(tskExifGetE35mmFocalLengthRule(h.get(), &ruleMm, &ruleDetected, &rule), c.mm ? 1 : 0);
    CString text;
    EXPECT_EQ(tskExifGetDataString(h.get(), EXIFSTR_FOCAL_35MM, text), c.mm ? 1 : 0);
    EXPECT_EQ(errors.Count(), 0u);
    if (!c.mm) {
      EXPECT_EQ(mm, -1);  // a failed query leaves the outputs alone
      EXPECT_EQ(detected, 7);
      EXPECT_EQ(rule, 0);
      continue;
    }
    EXPECT_NEAR(mm, *c.mm, 1e-9);
    EXPECT_EQ(detected, c.detected);
    EXPECT_EQ(ruleMm, mm);
    EXPECT_EQ(ruleDetected, detected);
    EXPECT_STREQ(RuleName(rule), c.source.c_str());
    EXPECT_EQ(text.str(), c.text);
  }
}

TEST_F(FocalRulesTest, HostJsonTableAndFactorCommandAgreeWithTheLibrary) {
  Host host;
  std::filesystem::create_directories(host.dir().File("data/tessark"));
  WriteText(host.dir().File("data/tessark/Camera.dat"), tsk::build::FocalCaseCameraData());
  std::vector<FocalCase> cases;
  std::vector<std::string> args = {"info", "--json"}, paths;
  for (FocalCase& c : tsk::build::FocalCases()) {
    if (!c.autoDetect) continue;  // the host always detects
    paths.push_back(host.dir().File(c.name + ".jpg"));
    WriteFile(paths.back(), c.jpeg);
    cases.push_back(std::move(c));
  }
  args.insert(args.end(), paths.begin(), paths.end());
  const tsk::test::Result r = host.Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<nlohmann::ordered_json> lines = tsk::test::Lines(r.out);
  ASSERT_EQ(lines.size(), cases.size());

  std::vector<std::string> factorArgs = {"factor"};
  factorArgs.insert(factorArgs.end(), paths.begin(), paths.end());
  const tsk::test::Result factor = host.Run(factorArgs);
  EXPECT_EQ(factor.status, 0) << factor.err;

  for (size_t i = 0; i < cases.size(); ++i) {
    const FocalCase& c = cases[i];
    SCOPED_TRACE(c.name);
    const nlohmann::ordered_json& j = lines[i];
    const tsk::test::Result table = host.Run({"info", paths[i]});
    if (!c.mm) {
      EXPECT_TRUE(j["focal_35mm"].is_null()) << j["focal_35mm"];
      EXPECT_TRUE(j["texts"]["focal_35mm"].is_null()) << j["texts"];
      EXPECT_NE(factor.out.find(paths[i] + "\t-\tno focal length\n"), std::string::npos) << factor.out;
      continue;
    }
    EXPECT_NEAR(j["focal_35mm"]["mm"].get<double>(), *c.mm, 1e-9) << j["focal_35mm"];
    EXPECT_EQ(j["focal_35mm"]["source"], c.source);
    EXPECT_EQ(j["focal_35mm"]["detected"], c.detected == 1);
    EXPECT_EQ(j["texts"]["focal_35mm"], c.text);
    char mm[32];
    std::snprintf(mm, sizeof mm, "%g", *c.mm);
    EXPECT_NE(factor.out.find(paths[i] + "\t" + mm + " mm\t" + c.source + "\n"), std::string::npos) << factor.out;
    // The readable table names the rule in words.
    const char* words = c.source == "file"           ? "(stated by the file)"
                        : c.source == "camera table" ? "(camera's factor from the camera table)"
                        : c.source == "sensor"       ? "(factor measured from the sensor size)"
                                                     : "(user-wide factor, a guess)";
    EXPECT_NE(table.out.find(std::string("35 mm equivalent  ") + mm + " mm  " + words), std::string::npos)
        << table.out;
  }
}

// The report's focal chart is binned in focal stops and counts the values
// of each rule, as the host's records give them.
TEST_F(FocalRulesTest, ReportChartsFocalStopsAndCountsEachRule) {
  Host host;
  std::filesystem::create_directories(host.dir().File("data/tessark"));
  WriteText(host.dir().File("data/tessark/Camera.dat"), tsk::build::FocalCaseCameraData());
  const std::string photos = host.dir().File("photos");
  std::filesystem::create_directories(photos);
  std::map<std::string, int> want;
  for (const FocalCase& c : tsk::build::FocalCases()) {
    if (!c.autoDetect) continue;
    WriteFile(photos + "/" + c.name + ".jpg", c.jpeg);
    if (c.mm) ++want[c.source];
  }
  const tsk::test::Result r = host.Run({"report", photos, "--json-summary"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::ordered_json chart = nlohmann::ordered_json::parse(r.out)["charts"]["focal_35mm"];
  EXPECT_EQ(chart["scale"], "focal stops");
  std::map<std::string, int> got;
  for (const auto& [source, count] : chart["sources"].items())
    if (count.get<int>() > 0) got[source] = count.get<int>();
  EXPECT_EQ(got, want);
  // 10 mm (the full-frame sensor), 20 mm (the other sensors), 28, 48 and
  // 55 mm fall in the stops 10, 18, 28, 50 and 50.
  std::map<std::string, int> bins;
  for (const auto& b : chart["bins"])
    if (b["count"].get<int>() > 0) bins[b["label"].get<std::string>()] = b["count"].get<int>();
  const std::map<std::string, int> stops = {
      {"10", 2}, {"18", want["sensor"] - 2}, {"28", 2}, {"50", want["camera table"] + want["user factor"]}};
  EXPECT_EQ(bins, stops) << chart["bins"];
}

}  // namespace
