// Images that each take one way through the 35 mm equivalent's rules, with
// the value, detected flag, rule and display text every reader of the
// library must give for them: the library's query and text (tests), the
// host's JSON and table (tests), and the Python module (through
// tessark_focal_cases).
#ifndef TSK_BUILDER_FOCAL_CASES_H
#define TSK_BUILDER_FOCAL_CASES_H

#include <optional>
#include <string>
#include <vector>

#include "builder/tiff_builder.h"

namespace tsk::build {

struct FocalCase {
  std::string name;  // what the image shows, as a file name stem
  Bytes jpeg;
  bool autoDetect = true;  // false: the case is for auto-detection off
  // The expected answer; none when the query fails (no focal length).
  std::optional<double> mm;
  int detected = 0;
  std::string source;  // "file", "camera table", "sensor", "user factor"
  std::string text;    // display text 1006
};

// The camera data file the cases expect (it names "ACME Optical" / "ACME
// X1" with factor 4.8, whole model only), and the user-wide factor they
// expect: none stored, the default 5.5.
std::string FocalCaseCameraData();

// The cases: FocalLengthIn35mmFilm present, absent and 0; the camera table;
// the focal-plane resolution in each unit, with PixelX/YDimension stating
// the camera's size beside a smaller frame, stating a scaled copy's size,
// and absent (the frame's size); implausible sensors; auto-detection off.
std::vector<FocalCase> FocalCases();

}  // namespace tsk::build

#endif  // TSK_BUILDER_FOCAL_CASES_H
