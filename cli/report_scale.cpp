#include "report_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessark_cli {
namespace {

// The values cameras print for third stops of time, 1 to 1/8000 (or 1 to
// 8000 s): the rounded powers of the cube root of two photographers know.
constexpr double kTimeSeries[] = {1,   1.3,  1.6,  2,    2.5,  3,    4,    5,    6,    8,
                                  10,  13,   15,   20,   25,   30,   40,   50,   60,   80,
                                  100, 125,  160,  200,  250,  320,  400,  500,  640,  800,
                                  1000, 1250, 1600, 2000, 2500, 3200, 4000, 5000, 6400, 8000};
// The same for f-numbers, in sixths of a doubling of N (third stops), from f/1.
constexpr double kApertureSeries[] = {1,  1.1, 1.2, 1.4, 1.6, 1.8, 2,  2.2, 2.5, 2.8, 3.2, 3.5, 4,  4.5,
                                      5,  5.6, 6.3, 7.1, 8,   9,   10, 11,  13,  14,  16,  18,  20, 22,
                                      25, 29,  32,  36,  40,  45,  51, 57,  64,  72,  80,  90};
// Third stops of ISO within one decade: ISO 100 to 800, then times ten.
constexpr int kIsoDecade[] = {100, 125, 160, 200, 250, 320, 400, 500, 640, 800};

constexpr double kFocalStops[] = {10, 14, 18, 24, 28, 35, 50, 85, 135, 200, 300, 400, 600, 800, 1200, 2000};
constexpr int kFocalCount = sizeof kFocalStops / sizeof kFocalStops[0];
constexpr double kMaxFocal = 1e4;

// The edge between focal stop i - 1 and i, at their geometric mean.
double FocalEdge(int i) {
  if (i <= 0) return 0;
  if (i >= kFocalCount) return kMaxFocal;
  return std::sqrt(kFocalStops[i - 1] * kFocalStops[i]);
}

constexpr int kMaxLinearBins = 60;

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// v is a whole multiple of step, allowing for decimal rounding in the file.
bool MultipleOf(double v, double step) {
  const double q = v / step;
  return std::fabs(q - std::round(q)) < 0.02;
}

int FloorDiv(int a, int b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

Scale Scale::Fit(ScaleKind kind, const std::vector<double>& values) {
  Scale probe(kind, 1);
  std::vector<double> inRange;
  for (double v : values)
    if (probe.Key(v)) inRange.push_back(v);
  if (kind == ScaleKind::kLinear) {
    if (inRange.empty()) return probe;
    const auto [lo, hi] = std::minmax_element(inRange.begin(), inRange.end());
    for (double step : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000}) {
      if (std::lround(*hi / step) - std::lround(*lo / step) + 1 <= kMaxLinearBins) return Scale(kind, step);
    }
    return Scale(kind, 10000);
  }
  if (kind == ScaleKind::kBias) {
    // The coarsest step every value is a multiple of: whole stops, thirds
    // or halves, else sixths, which hold both thirds and halves.
    for (double step : {1.0, 1.0 / 3, 0.5}) {
      if (std::all_of(inRange.begin(), inRange.end(), [&](double v) { return MultipleOf(v, step); }))
        return Scale(kind, step);
    }
    return Scale(kind, 1.0 / 6);
  }
  return probe;
}

double Scale::KeysPerDoubling() const { return kind_ == ScaleKind::kFNumber ? 6 : 3; }
double Scale::Base() const { return kind_ == ScaleKind::kIso ? 100 : 1; }

std::optional<int> Scale::Key(double v) const {
  if (!std::isfinite(v)) return std::nullopt;
  switch (kind_) {
    case ScaleKind::kFNumber:
      if (v < 0.5 || v > 256) return std::nullopt;
      break;
    case ScaleKind::kExposureTime:
      if (v < 1e-5 || v > 1e5) return std::nullopt;
      break;
    case ScaleKind::kIso:
      if (v < 1 || v > 1e7) return std::nullopt;
      break;
    case ScaleKind::kLinear:
      if (v <= 0 || v > 1e4) return std::nullopt;
      return static_cast<int>(std::lround(v / step_));
    case ScaleKind::kBias:
      if (v < -20 || v > 20) return std::nullopt;
      return static_cast<int>(std::lround(v / step_));
    case ScaleKind::kFocalStops: {
      if (v <= 0 || v > kMaxFocal) return std::nullopt;
      int k = 0;
      while (k + 1 < kFocalCount && v >= FocalEdge(k + 1)) ++k;
      return k;
    }
  }
  return static_cast<int>(std::lround(KeysPerDoubling() * std::log2(v / Base())));
}

double Scale::Centre(int key) const {
  if (kind_ == ScaleKind::kFocalStops) return kFocalStops[std::clamp(key, 0, kFocalCount - 1)];
  if (!logarithmic()) return key * step_;
  return Base() * std::exp2(key / KeysPerDoubling());
}

double Scale::From(int key) const {
  if (kind_ == ScaleKind::kFocalStops) return FocalEdge(key);
  if (!logarithmic()) return (key - 0.5) * step_;
  return Base() * std::exp2((key - 0.5) / KeysPerDoubling());
}

double Scale::To(int key) const { return From(key + 1); }

std::string Scale::Label(int key) const {
  constexpr int kTimeCount = sizeof kTimeSeries / sizeof kTimeSeries[0];
  constexpr int kApertureCount = sizeof kApertureSeries / sizeof kApertureSeries[0];
  switch (kind_) {
    case ScaleKind::kFNumber: {
      if (key >= 0 && key < kApertureCount) return "f/" + Number(kApertureSeries[key]);
      char text[32];
      std::snprintf(text, sizeof text, "f/%.2g", Centre(key));
      return text;
    }
    case ScaleKind::kExposureTime: {
      const int n = std::abs(key);
      const double nominal = n < kTimeCount ? kTimeSeries[n] : std::round(std::exp2(n / 3.0));
      return key < 0 ? "1/" + Number(nominal) : Number(nominal) + "s";
    }
    case ScaleKind::kIso: {
      const int decade = FloorDiv(key, 10);
      double v = kIsoDecade[key - decade * 10] * std::pow(10.0, decade);
      return Number(v < 10 ? std::round(v * 10) / 10 : std::round(v));
    }
    case ScaleKind::kLinear:
      return Number(key * step_);
    case ScaleKind::kFocalStops:
      return Number(Centre(key));
    case ScaleKind::kBias:
      break;
  }
  // Exposure compensation in the fractions cameras show: "+1⅓", "−½", "0".
  if (key == 0) return "0";
  const int sixths = static_cast<int>(std::lround(std::fabs(key * step_) * 6));
  std::string text = key < 0 ? "\u2212" : "+";
  const int whole = sixths / 6;
  static const char* const kFraction[] = {"", "\u2159", "\u2153", "\u00bd", "\u2154", "\u215a"};
  if (whole > 0 || sixths % 6 == 0) text += std::to_string(whole);
  text += kFraction[sixths % 6];
  return text;
}

}  // namespace tessark_cli
