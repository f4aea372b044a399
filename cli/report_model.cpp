/*
 * Sorts each record, as it arrives, into a failure, a file without Exif data or a kept row, then
 * derives the whole report from the kept rows. Row order ties the results together: each chart and
 * point set carries a vector with one entry for each row, -1 where the row has no place in it. The
 * steps of Finish depend on their order, because the thumbnail grid is chosen by the camera ids
 * that the camera chart's ranking settles. Finish ends by moving the report out, so one builder
 * serves for one report.
 */
#include "report_model.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "report_scale.h"

namespace tessark_cli {
namespace {

using Getter = std::function<std::optional<double>(const ReportRecord&)>;

// A histogram over the values getter gives, in the bins of a scale fitted
// to them: every key from the smallest to the largest one met.
Chart NumericChart(const std::vector<ReportRecord>& rows, std::string id, std::string title, std::string unit,
                   ScaleKind kind, const Getter& getter) {
  Chart c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.unit = std::move(unit);
  // The scale is fitted to the values, so they are all gathered first and the rows are keyed in a
  // second pass.
  std::vector<double> values;
  for (const ReportRecord& r : rows)
    if (auto v = getter(r)) values.push_back(*v);
  const Scale scale = Scale::Fit(kind, values);
  c.logarithmic = scale.logarithmic();
  c.thirdStops = scale.thirdStops();
  std::vector<std::optional<int>> keys;
  keys.reserve(rows.size());
  std::optional<int> lo, hi;
  for (const ReportRecord& r : rows) {
    std::optional<int> key;
    if (auto v = getter(r)) {
      key = scale.Key(*v);
      // Counts only values the scale gives no key for; a row that lacks the value is left out of
      // both outOfRange and files.
      if (!key) ++c.outOfRange;
    }
    if (key) {
      // On the first key value_or supplies the key itself, so lo and hi both start there.
      lo = std::min(lo.value_or(*key), *key);
      hi = std::max(hi.value_or(*key), *key);
    }
    keys.push_back(key);
  }
  // Keys 3 and 5 give three bins, the one for key 4 with count 0, so gaps in the values stay
  // visible along the axis. With no key at all the chart has no bins.
  if (lo) {
    for (int k = *lo; k <= *hi; ++k) c.bins.push_back(Bin{scale.Label(k), scale.From(k), scale.To(k), 0, {}, {}});
  }
  c.rowBin.reserve(rows.size());
  for (const std::optional<int>& key : keys) {
    // A key exists only if lo was set, so *lo is read only then. With lo 3, key 5 falls in bin 2.
    const int bin = key ? *key - *lo : -1;
    if (bin >= 0) {
      ++c.bins[bin].count;
      ++c.files;
    }
    c.rowBin.push_back(bin);
  }
  return c;
}

// Named bars, most files first (ties by name), those beyond kMaxNamedBars
// pooled into one bar. ids gives each row's name index (-1: none).
Chart NamedChart(std::string id, std::string title, const std::vector<std::string>& names,
                 const std::vector<size_t>& counts, const std::vector<int>& rowName, const std::string& otherLabel,
                 std::vector<int>* order = nullptr) {
  Chart c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.numeric = false;
  std::vector<int> byCount(names.size());
  for (size_t i = 0; i < names.size(); ++i) byCount[i] = static_cast<int>(i);
  std::sort(byCount.begin(), byCount.end(), [&](int a, int b) {
    return counts[a] != counts[b] ? counts[a] > counts[b] : names[a] < names[b];
  });
  // The inverse of byCount: rank[id] is the bar position of a name. Counts 2, 7, 5 give byCount 1,
  // 2, 0 and rank 2, 0, 1.
  std::vector<int> rank(names.size());
  for (size_t i = 0; i < byCount.size(); ++i) rank[byCount[i]] = static_cast<int>(i);
  const size_t bars = std::min(names.size(), kMaxNamedBars);
  for (size_t i = 0; i < bars; ++i) c.bins.push_back(Bin{names[byCount[i]], 0, 0, 0, {}, {}});
  if (names.size() > kMaxNamedBars) c.bins.push_back(Bin{otherLabel, 0, 0, 0, {}, {}});
  for (int name : rowName) {
    int bin = -1;
    if (name >= 0) {
      // Rank 39 keeps its own bar, while ranks 40 and up all land in bar 40, the pooled one. That
      // bar exists whenever such a rank does, since both need more than kMaxNamedBars names.
      bin = std::min(rank[name], static_cast<int>(kMaxNamedBars));
      ++c.bins[bin].count;
      ++c.files;
    }
    c.rowBin.push_back(bin);
  }
  if (order) {
    // Ids renumbered in bar order, so that bar = min(id, kMaxNamedBars).
    *order = rank;
  }
  return c;
}

// Interns names by a key (two cameras may be named alike): index per row,
// the name and the count of each key.
struct Names {
  std::vector<std::string> names;
  std::vector<size_t> counts;
  std::vector<int> rowName;
  // The row where each key was first met, through which Finish gets back to the stored make and
  // model.
  std::vector<size_t> firstRow;
  std::map<std::string, int> index;

  void Add(const std::optional<std::string>& name) { Add(name, name ? *name : std::string()); }
  // The key alone decides identity. The name is just the label, taken from the first row that has
  // the key.
  void Add(const std::optional<std::string>& key, const std::string& name) {
    if (!key) {
      rowName.push_back(-1);
      return;
    }
    // The size of names is the next free id; emplace ignores it when the key is already there and
    // returns the old entry.
    auto [it, added] = index.emplace(*key, static_cast<int>(names.size()));
    if (added) {
      names.push_back(name);
      counts.push_back(0);
      // rowName holds one entry for each earlier row, so its size is this row's index. This must
      // run before the push below.
      firstRow.push_back(rowName.size());
    }
    ++counts[it->second];
    rowName.push_back(it->second);
  }
};

// Counts photos by calendar month, with an empty bin for each month without photos between the
// first and the last. January 2023 is month number 2023 * 12 + 0 = 24276, and dividing by 12 gives
// back the year and, as remainder, the month less one. Undated rows get -1.
Chart MonthChart(const std::vector<ReportRecord>& rows) {
  using namespace std::chrono;
  Chart c;
  c.id = "month";
  c.title = "Photos per month";
  std::vector<int> months;  // year * 12 + month - 1
  std::optional<int> lo, hi;
  for (const ReportRecord& r : rows) {
    int m = -1;
    if (r.day) {
      const year_month_day ymd{sys_days{days{*r.day}}};
      m = static_cast<int>(ymd.year()) * 12 + static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
      lo = std::min(lo.value_or(m), m);
      hi = std::max(hi.value_or(m), m);
    }
    months.push_back(m);
  }
  if (lo) {
    for (int m = *lo; m <= *hi; ++m) {
      const year_month_day first{year{m / 12}, month{static_cast<unsigned>(m % 12 + 1)}, day{1}};
      const year_month_day next = first + std::chrono::months{1};
      char label[16];
      std::snprintf(label, sizeof label, "%04d-%02d", m / 12, m % 12 + 1);
      // The range is in days since 1970-01-01, the unit of ReportRecord's day: January 2023 runs
      // from 19358 up to, but not including, 19389.
      c.bins.push_back(Bin{label, static_cast<double>(sys_days(first).time_since_epoch().count()),
                           static_cast<double>(sys_days(next).time_since_epoch().count()), 0, {}, {}});
    }
  }
  for (int m : months) {
    const int bin = m >= 0 ? m - *lo : -1;
    if (bin >= 0) {
      ++c.bins[bin].count;
      ++c.files;
    }
    c.rowBin.push_back(bin);
  }
  return c;
}

// Rows with the same key share a point placed at the mean of their values.
template <typename Key>
void GroupPoints(PointSet& set, const std::vector<std::optional<Key>>& keys,
                 const std::vector<std::pair<double, double>>& xy) {
  // index, sums and set.points grow together: a key's number is the position of its point and of
  // its sum. The sums are divided only after the last row; each point has at least one row by
  // then, so the count is never 0.
  std::map<Key, int> index;
  std::vector<std::pair<double, double>> sums;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (!keys[i]) {
      set.rowPoint.push_back(-1);
      continue;
    }
    auto [it, added] = index.emplace(*keys[i], static_cast<int>(set.points.size()));
    if (added) {
      set.points.push_back(Point{});
      sums.emplace_back(0, 0);
    }
    Point& p = set.points[it->second];
    ++p.count;
    sums[it->second].first += xy[i].first;
    sums[it->second].second += xy[i].second;
    set.rowPoint.push_back(it->second);
    ++set.files;
  }
  for (size_t i = 0; i < set.points.size(); ++i) {
    set.points[i].x = sums[i].first / set.points[i].count;
    set.points[i].y = sums[i].second / set.points[i].count;
  }
}

// 35 mm focal length (to the millimetre) against exposure time (to the
// third stop): the points where photos were taken by hand or not.
PointSet Scatter(const std::vector<ReportRecord>& rows) {
  PointSet set;
  set.id = "scatter";
  set.title = "35 mm focal length against exposure time";
  // Fitted to no values, since only its keys and centres are used here, not a range.
  const Scale time = Scale::Fit(ScaleKind::kExposureTime, {});
  std::vector<std::optional<std::pair<long, int>>> keys;
  std::vector<std::pair<double, double>> xy;
  for (const ReportRecord& r : rows) {
    std::optional<std::pair<long, int>> key;
    std::pair<double, double> at;
    if (r.focal35 && r.exposureTime && *r.focal35 > 0 && *r.focal35 <= 1e4) {
      if (auto k = time.Key(*r.exposureTime)) {
        key = std::make_pair(std::lround(*r.focal35), *k);
        // The point sits at the centre of its third stop rather than at the exact time, so rows
        // that share a key also share this position.
        at = {static_cast<double>(key->first), time.Centre(*k)};
        // A length of 0.4 mm passes the test above but rounds to 0, which has no place on the
        // logarithmic axis and no 1/focal length.
        if (at.first < 1) key.reset();
      }
    }
    keys.push_back(key);
    xy.push_back(at);
  }
  GroupPoints(set, keys, xy);
  return set;
}

// Latitude and longitude on a grid of 300 cells across the larger side of
// the area the photos cover: as fine as a plot can show.
PointSet Gps(const std::vector<ReportRecord>& rows) {
  PointSet set;
  set.id = "gps";
  set.title = "Where the photos were taken";
  // A NaN coordinate fails these comparisons too, so it counts as no position.
  auto valid = [](const ReportRecord& r) {
    return r.latitude && r.longitude && std::fabs(*r.latitude) <= 90 && std::fabs(*r.longitude) <= 180;
  };
  // The limits start reversed, so the first valid row sets all four.
  double minLat = 90, maxLat = -90, minLon = 180, maxLon = -180;
  for (const ReportRecord& r : rows) {
    if (!valid(r)) continue;
    minLat = std::min(minLat, *r.latitude);
    maxLat = std::max(maxLat, *r.latitude);
    minLon = std::min(minLon, *r.longitude);
    maxLon = std::max(maxLon, *r.longitude);
  }
  // The floor of 0.001 degrees keeps the cell size above zero when all photos share one spot. An
  // area 3 degrees across gives cells of 0.01 degrees.
  const double cell = std::max({maxLat - minLat, maxLon - minLon, 1e-3}) / 300;
  std::vector<std::optional<std::pair<long, long>>> keys;
  std::vector<std::pair<double, double>> xy;
  for (const ReportRecord& r : rows) {
    if (!valid(r)) {
      // Empty entries keep keys and xy in step with the rows, as GroupPoints needs.
      keys.emplace_back();
      xy.emplace_back();
      continue;
    }
    keys.emplace_back(std::make_pair(std::lround(std::floor((*r.longitude - minLon) / cell)),
                                     std::lround(std::floor((*r.latitude - minLat) / cell))));
    // The exact position goes in, so a point is drawn at the mean of its photos and not at a
    // corner of the cell.
    xy.emplace_back(*r.longitude, *r.latitude);
  }
  GroupPoints(set, keys, xy);
  return set;
}

// Up to cap rows, those with a thumbnail first: when there are more, each
// camera gets an even share (what a camera leaves unused goes to the
// others) taken evenly over its photos in date order.
std::vector<size_t> ChooseGrid(const Report& report, size_t cap) {
  std::vector<size_t> with, without;
  for (size_t i = 0; i < report.rows.size(); ++i) (report.rows[i].thumbnail ? with : without).push_back(i);
  std::vector<size_t> grid;
  // When all thumbnails fit, rows without one fill the remaining places in row order; otherwise
  // those rows are left out altogether.
  if (with.size() <= cap) {
    grid = with;
    for (size_t i = 0; i < without.size() && grid.size() < cap; ++i) grid.push_back(without[i]);
  } else {
    std::map<int, std::vector<size_t>> byCamera;
    for (size_t i : with) byCamera[report.rowCamera[i]].push_back(i);
    std::vector<std::vector<size_t>*> groups;
    for (auto& [id, list] : byCamera) {
      // Undated photos sort last, and photos of the same day keep their row order.
      std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
        return report.rows[a].day.value_or(INT32_MAX) < report.rows[b].day.value_or(INT32_MAX);
      });
      groups.push_back(&list);
    }
    // Smallest groups go first, so what they leave unused is still there for the larger ones.
    std::sort(groups.begin(), groups.end(), [](auto* a, auto* b) { return a->size() < b->size(); });
    size_t left = cap;
    for (size_t g = 0; g < groups.size(); ++g) {
      const std::vector<size_t>& list = *groups[g];
      // With cap 10 and groups of 2, 4 and 20, the shares are min(2, 10/3) = 2, min(4, 8/2) = 4
      // and min(20, 4/1) = 4, which fills the cap.
      const size_t share = std::min(list.size(), left / (groups.size() - g));
      // Spreads the picks: 4 out of 20 takes entries 0, 5, 10 and 15. A share of 0 skips the loop
      // and with it the division.
      for (size_t j = 0; j < share; ++j) grid.push_back(list[j * list.size() / share]);
      left -= share;
    }
  }
  std::sort(grid.begin(), grid.end());
  return grid;
}

}  // namespace

void ReportBuilder::Add(ReportRecord record) {
  Report& r = report_;
  ++r.files;
  if (record.error) {
    ++r.failed;
    r.failures.push_back(FileFailure{record.file, *record.error, false});
    return;
  }
  // Warnings are recorded before the Exif test, so a file without Exif data still lists its own.
  for (const Failure& f : record.warnings) r.failures.push_back(FileFailure{record.file, f, true});
  if (!record.exif) {
    ++r.withoutExif;
    return;
  }
  ++r.withExif;
  if (record.thumbnail) ++r.withThumbnail;
  r.rows.push_back(std::move(record));
}

Report ReportBuilder::Finish(size_t gridCap) {
  Report& r = report_;
  const std::vector<ReportRecord>& rows = r.rows;

  Chart focal = NumericChart(rows, "focal_35mm", "35 mm equivalent focal length", "mm", ScaleKind::kFocalStops,
                             [](const ReportRecord& x) { return x.focal35; });
  // Indexed by the enum's value, so the four sources must keep values from 0 to 3.
  size_t bySource[4] = {0, 0, 0, 0};
  // Only charted rows are counted, so the four numbers add up to the photos in the chart.
  for (size_t i = 0; i < rows.size(); ++i)
    if (focal.rowBin[i] >= 0) ++bySource[static_cast<int>(rows[i].focal35Source)];
  for (FocalSource s : {FocalSource::kFile, FocalSource::kCameraTable, FocalSource::kSensor, FocalSource::kUserFactor})
    focal.sources.emplace_back(FocalSourceName(s), bySource[static_cast<int>(s)]);
  r.charts.push_back(std::move(focal));
  r.charts.push_back(NumericChart(rows, "f_number", "F-number", "", ScaleKind::kFNumber,
                                  [](const ReportRecord& x) { return x.fNumber; }));
  r.charts.push_back(NumericChart(rows, "exposure_time", "Exposure time", "s", ScaleKind::kExposureTime,
                                  [](const ReportRecord& x) { return x.exposureTime; }));
  r.charts.push_back(NumericChart(rows, "iso", "ISO", "", ScaleKind::kIso, [](const ReportRecord& x) { return x.iso; }));
  r.charts.push_back(NumericChart(rows, "exposure_bias", "Exposure bias", "EV", ScaleKind::kBias,
                                  [](const ReportRecord& x) { return x.exposureBias; }));

  Names cameras, lenses;
  for (const ReportRecord& x : rows) {
    // Make and model as stored tell cameras apart; absent and empty differ.
    std::string key = x.make ? "1" + *x.make : "0";
    // The separator keeps the halves apart: without it, make "a1b" with model "c" and make "a"
    // with model "b1c" would both give "1a1b1c".
    key += '\0';
    key += x.model ? "1" + *x.model : "0";
    cameras.Add(key, CameraName(x));
    lenses.Add(x.lens);
  }
  std::vector<int> rank;
  Chart camera = NamedChart("camera", "Photos per camera", cameras.names, cameras.counts, cameras.rowName,
                            "other cameras", &rank);
  // Camera ids in bar order, with make and model as the files store them.
  r.cameras.resize(cameras.names.size());
  for (size_t i = 0; i < cameras.names.size(); ++i) r.cameras[rank[i]] = cameras.names[i];
  // Every row has a camera key, even one without make and model, so name is never -1 here, unlike
  // for lenses.
  for (int name : cameras.rowName) r.rowCamera.push_back(rank[name]);
  for (size_t i = 0; i < cameras.names.size(); ++i) {
    if (rank[i] >= static_cast<int>(kMaxNamedBars)) continue;
    // Any row of this camera would do, since the key is built from make and model. The pooled bar
    // gets neither.
    const ReportRecord& first = rows[cameras.firstRow[i]];
    camera.bins[rank[i]].make = first.make.value_or("");
    camera.bins[rank[i]].model = first.model.value_or("");
  }
  r.charts.push_back(std::move(camera));
  r.charts.push_back(NamedChart("lens", "Photos per lens", lenses.names, lenses.counts, lenses.rowName, "other lenses"));
  r.charts.push_back(MonthChart(rows));

  r.scatter = Scatter(rows);
  r.gps = Gps(rows);
  r.gridCap = gridCap;
  // Reads rowCamera, so it must follow the camera section.
  r.grid = ChooseGrid(r, gridCap);
  return std::move(r);
}

}  // namespace tessark_cli
