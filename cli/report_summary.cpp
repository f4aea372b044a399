/*
 * Writes a finished Report out as JSON, copying its totals and bin counts as they stand; just the
 * number of images is tallied here. SummaryJson builds the outer object, with ChartJson supplying
 * each chart and PointsJson both point sets under axis names chosen by the caller.
 */
#include "report_summary.h"

namespace tessark_cli {
namespace {

Json NullIfEmpty(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

Json ChartJson(const Chart& c) {
  Json j;
  j["title"] = c.title;
  j["files"] = c.files;
  j["out_of_range"] = c.outOfRange;
  // Third stops are tested first because such a scale is logarithmic too; a logarithmic one that
  // remains has focal stops.
  if (c.numeric) j["scale"] = c.thirdStops ? "third stops" : c.logarithmic ? "focal stops" : "linear";
  if (!c.sources.empty()) {
    Json sources = Json::object();
    for (const auto& [name, count] : c.sources) sources[name] = count;
    j["sources"] = std::move(sources);
  }
  Json bins = Json::array();
  for (const Bin& b : c.bins) {
    Json bin;
    bin["label"] = b.label;
    // Bins of a chart that is not numeric have a label but no range, so from and to are left out.
    if (c.numeric) {
      bin["from"] = b.from;
      bin["to"] = b.to;
    }
    if (c.id == "camera") {
      bin["make"] = NullIfEmpty(b.make);
      bin["model"] = NullIfEmpty(b.model);
    }
    bin["count"] = b.count;
    bins.push_back(std::move(bin));
  }
  j["bins"] = std::move(bins);
  return j;
}

Json PointsJson(const PointSet& set, const char* x, const char* y) {
  Json points = Json::array();
  for (const Point& p : set.points) points.push_back(Json{{x, p.x}, {y, p.y}, {"count", p.count}});
  return Json{{"title", set.title}, {"files", set.files}, {"points", std::move(points)}};
}

}  // namespace

Json SummaryJson(const Report& r) {
  Json j;
  j["files"] = r.files;
  j["with_exif"] = r.withExif;
  j["without_exif"] = r.withoutExif;
  j["failed"] = r.failed;
  Json charts = Json::object();
  // Charts are keyed by id, so ids must be distinct or a later chart replaces an earlier one.
  for (const Chart& c : r.charts) charts[c.id] = ChartJson(c);
  j["charts"] = std::move(charts);
  j["scatter"] = PointsJson(r.scatter, "focal_35mm", "exposure_time");
  j["gps"] = PointsJson(r.gps, "longitude", "latitude");
  size_t images = 0;
  // An empty string marks a grid entry without an image, so images can be smaller than grid.
  for (const std::string& t : r.gridThumbnails) images += !t.empty();
  j["thumbnails"] = {
      {"with_thumbnail", r.withThumbnail}, {"grid", r.grid.size()}, {"images", images}, {"cap", r.gridCap}};
  Json failures = Json::array();
  for (const FileFailure& f : r.failures)
    failures.push_back(Json{{"file", f.file}, {"code", f.failure.code}, {"message", f.failure.message}, {"partial", f.partial}});
  j["failures"] = std::move(failures);
  return j;
}

}  // namespace tessark_cli
