// The numbers of a `tessark report`: every chart's bins and counts, the
// point clouds, the files chosen for the thumbnail grid and the failures,
// computed once from the records of all files. The HTML page and the JSON
// summary are both drawn from this one model, so they cannot disagree.
#ifndef TESSARK_CLI_REPORT_MODEL_H
#define TESSARK_CLI_REPORT_MODEL_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "report_record.h"

namespace tessark_cli {

struct Bin {
  std::string label;
  double from = 0, to = 0;  // value range [from, to) of a numeric bin
  size_t count = 0;
  std::string make, model;  // of a camera bin, as stored (empty when absent)
};

// One histogram or bar chart. Every row (file read with Exif data) falls in
// at most one bin.
struct Chart {
  std::string id, title, unit;
  bool numeric = true;      // bins are value ranges, drawn as columns; else named rows
  bool logarithmic = false;  // numeric bins in photographic stops or focal stops
  bool thirdStops = false;   // numeric bins in third stops (aperture, time, ISO)
  std::vector<Bin> bins;
  size_t files = 0;       // rows in a bin
  size_t outOfRange = 0;  // rows with a value too far out to be charted
  std::vector<std::pair<std::string, size_t>> sources;  // where the values came from, when that varies
  std::vector<int> rowBin;  // per row: its bin, or -1
};

struct Point {
  double x = 0, y = 0;
  size_t count = 0;
};

// Rows as points; rows with the same (rounded) place share one point.
struct PointSet {
  std::string id, title;
  std::vector<Point> points;
  size_t files = 0;
  std::vector<int> rowPoint;  // per row: its point, or -1
};

struct FileFailure {
  std::string file;
  Failure failure;
  bool partial = false;  // the file was read, but some values are missing
};

struct Report {
  size_t files = 0;        // every file the walk gave
  size_t withExif = 0;     // the rows of the charts
  size_t withoutExif = 0;  // JPEG files without Exif data
  size_t failed = 0;       // files that could not be read
  std::vector<ReportRecord> rows;     // files read with Exif data, in walk order
  std::vector<std::string> cameras;   // by camera id: most photos first
  std::vector<int> rowCamera;         // per row: its camera id
  std::vector<Chart> charts;          // in page order
  PointSet scatter;                   // 35 mm focal length against exposure time
  PointSet gps;                       // longitude against latitude
  std::vector<size_t> grid;           // rows shown in the thumbnail grid, in row order
  size_t gridCap = 0;
  // Per grid entry, the thumbnail's JPEG bytes (empty: none could be had);
  // filled in after Finish, by whoever can read the files.
  std::vector<std::string> gridThumbnails;
  size_t withThumbnail = 0;           // rows whose file has a thumbnail
  std::vector<FileFailure> failures;  // in walk order
};

// Cameras and lenses beyond this many share one "other" bar.
inline constexpr size_t kMaxNamedBars = 40;
// Most bytes of thumbnails in one page (a third more as data URIs).
inline constexpr size_t kThumbnailBudget = size_t(9) << 20;

class ReportBuilder {
 public:
  void Add(ReportRecord record);
  // Computes every chart, point set and the grid (at most gridCap rows,
  // files with a thumbnail first, spread over cameras and time).
  Report Finish(size_t gridCap);

 private:
  Report report_;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_MODEL_H
