// How `tessark report` cuts a number into histogram bins: in photographic
// steps (third stops of aperture, shutter and sensitivity), in nice linear
// steps (focal length), or in the exposure-compensation step the files use.
// A scale maps a value to an integer bin key; a chart shows every key from
// the smallest to the largest one met, so gaps stay visible.
#ifndef TESSARK_CLI_REPORT_SCALE_H
#define TESSARK_CLI_REPORT_SCALE_H

#include <optional>
#include <string>
#include <vector>

namespace tessark_cli {

enum class ScaleKind {
  kFNumber,       // third stops of aperture: six keys per doubling of N, key 0 = f/1
  kExposureTime,  // third stops of time: three keys per doubling, key 0 = 1 s
  kIso,           // third stops of sensitivity: three keys per doubling, key 0 = ISO 100
  kLinear,        // key k stands for k * step, a nice step chosen from the values
  kBias,          // key k stands for k * step EV, step 1/3, 1/2 or 1/6 from the values
  // The focal lengths lenses are sold and zoomed by (10, 14, 18, 24, 28, 35,
  // 50, 85, 135, 200, 300, 400, 600, 800, 1200, 2000 mm): key k is the k-th,
  // its bin reaching halfway (on a log scale) to its neighbours, the first
  // from 0 and the last to 10 m, so a folder's range from fisheye to long
  // zoom reads at one glance.
  kFocalStops,
};

class Scale {
 public:
  // A scale fitted to the values a chart will show (only kLinear and
  // kBias depend on them). Values outside the kind's plausible range are
  // not binned: a damaged tag must not stretch a chart to millions of bins.
  static Scale Fit(ScaleKind kind, const std::vector<double>& values);

  // The key of a value; none for a value outside the plausible range.
  std::optional<int> Key(double value) const;
  // What a bin is called on the chart: "f/2.8", "1/125", "400", "50", "+⅔".
  std::string Label(int key) const;
  // The half-open range of values that fall in the bin.
  double From(int key) const;
  double To(int key) const;
  // Where the bin's centre sits, for plotting on a log or linear axis.
  double Centre(int key) const;
  bool logarithmic() const { return kind_ != ScaleKind::kLinear && kind_ != ScaleKind::kBias; }
  // Whether the bins are photographic third stops (else their own series).
  bool thirdStops() const { return logarithmic() && kind_ != ScaleKind::kFocalStops; }
  double step() const { return step_; }

 private:
  Scale(ScaleKind kind, double step) : kind_(kind), step_(step) {}
  double KeysPerDoubling() const;
  double Base() const;

  ScaleKind kind_;
  double step_;  // kLinear and kBias: the width of a bin
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_SCALE_H
