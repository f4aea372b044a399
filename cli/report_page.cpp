/*
 * Builds the report as one self-contained HTML string, from the page head down to the script at
 * its end. ReportPage fixes the order of the parts and leaves each to a helper that returns its
 * markup. Charts and point clouds are drawn here as finished SVG for all photos, and their shapes
 * carry the index of their bin or point in data-i. Data then writes, for each row, which bin or
 * point it belongs to, so the two sides must number them alike. Text taken from files and from the
 * command's inputs passes through HtmlText on its way into the markup.
 */
#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

#include "report_assets.h"
#include "report_scale.h"
#include "utf8.h"

namespace tessark_cli {
namespace {

// Failed files listed in the page; the JSON summary lists them all.
constexpr size_t kMaxFailureRows = 1000;

// One decimal is enough for pixel positions and keeps the page small. Callers that want a whole
// number cut the last two characters, turning "35.0" into "35".
std::string Fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// The limit is in bytes, not characters, and the ellipsis comes on top of it. Text within the
// limit is returned unchanged.
std::string Shortened(const std::string& text, size_t max) {
  if (text.size() <= max) return text;
  // If byte 30 is the second half of a two-byte character, the cut moves back to 29 and the whole
  // character goes.
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return text.substr(0, cut) + "\u2026";
}

// --- Per-file columns -------------------------------------------------------
//
// Each column holds one small integer per row, value + 1 (0: none), written
// in a fixed number of digits of a 64-letter alphabet that needs no escaping
// in JSON or HTML: about two bytes per value where decimal JSON needs four.

constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";

// All values of a column share one width, so a reader finds row i at i times the width without
// separators.
std::string Column(const std::vector<int>& values) {
  int max = 0;
  for (int v : values) max = std::max(max, v + 1);
  int width = 1;
  // The largest stored number decides: 63 fits one digit, 64 needs two and 4096 needs three. An
  // empty column keeps width 1.
  for (long limit = 64; limit <= max; limit *= 64) ++width;
  std::string digits = "{\"w\":" + std::to_string(width) + ",\"v\":\"";
  digits.reserve(digits.size() + values.size() * width + 2);
  for (int v : values) {
    const long x = v + 1;
    // Highest digit first, six bits each. Value 99 is stored as 100 = 1 * 64 + 36 and written
    // "1a"; a missing value, -1, becomes 0 and is written "00" at that width.
    for (int d = width - 1; d >= 0; --d) digits += kDigits[(x >> (6 * d)) & 63];
  }
  return digits + "\"}";
}

// --- Charts -------------------------------------------------------------------

constexpr int kPlotHeight = 180, kTop = 12, kLeft = 48, kBottom = 56;

std::string ColumnChart(const Chart& c) {
  const size_t n = c.bins.size();
  // The bars share 640 pixels within limits: 10 bins stop at 36 pixels each, 40 bins get 16, and
  // 400 bins stay at 3, which widens the plot to 1200.
  const double barW = std::clamp(640.0 / std::max<size_t>(n, 1), 3.0, 36.0);
  const double plotW = barW * n;
  const double width = kLeft + plotW + 16;
  // Starting from 1 keeps the height division defined when every count is 0.
  size_t max = 1;
  for (const Bin& b : c.bins) max = std::max(max, b.count);
  // data-base is the y position of the zero line and data-span the pixel height of a full bar,
  // which is what redrawing the bars needs.
  std::string s = "<svg class=\"plot\" width=\"" + Fixed(width) + "\" height=\"" +
                  std::to_string(kTop + kPlotHeight + kBottom) + "\" data-base=\"" +
                  std::to_string(kTop + kPlotHeight) + "\" data-span=\"" + std::to_string(kPlotHeight) + "\">";
  // Axis and the count at the top of the scale (redrawn with the filters).
  s += "<line class=\"axis\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" + Fixed(kLeft + plotW) + "\" y1=\"" +
       std::to_string(kTop + kPlotHeight) + "\" y2=\"" + std::to_string(kTop + kPlotHeight) + "\"/>";
  s += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" + Fixed(kLeft + plotW) + "\" y1=\"" +
       std::to_string(kTop) + "\" y2=\"" + std::to_string(kTop) + "\"/>";
  s += "<text class=\"ymax\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(kTop + 4) +
       "\" text-anchor=\"end\">" + std::to_string(max) + "</text>";
  s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + std::to_string(kTop + kPlotHeight + 4) +
       "\" text-anchor=\"end\">0</text>";
  // Labels far enough apart not to overlap: every step-th bin.
  const size_t step = std::max<size_t>(1, static_cast<size_t>(std::ceil(16.0 / barW)));
  for (size_t i = 0; i < n; ++i) {
    const Bin& b = c.bins[i];
    // The fullest bin reaches the whole plot height; the others scale to it.
    const double h = static_cast<double>(kPlotHeight) * b.count / max;
    const double x = kLeft + i * barW;
    // Half a pixel of offset and one less in width leave a gap between neighbouring bars. The
    // tooltip adds the unit except on third-stop scales.
    s += "<rect class=\"bin\" data-i=\"" + std::to_string(i) + "\" x=\"" + Fixed(x + 0.5) + "\" y=\"" +
         Fixed(kTop + kPlotHeight - h) + "\" width=\"" + Fixed(std::max(1.0, barW - 1)) + "\" height=\"" + Fixed(h) +
         "\"><title>" + HtmlText(b.label) + (!c.unit.empty() && !c.thirdStops ? " " + c.unit : std::string()) + ": " +
         std::to_string(b.count) + "</title></rect>";
    // At the narrowest bar of 3 pixels step is ceil(16 / 3) = 6, so every sixth bin is labelled.
    // Bars of 16 pixels or more are all labelled.
    if (i % step == 0) {
      const double cx = x + barW / 2;
      const double cy = kTop + kPlotHeight + 10;
      s += "<text class=\"xl\" x=\"" + Fixed(cx) + "\" y=\"" + Fixed(cy) + "\" transform=\"rotate(-45 " + Fixed(cx) +
           " " + Fixed(cy) + ")\" text-anchor=\"end\">" + HtmlText(b.label) + "</text>";
    }
  }
  return s + "</svg>";
}

constexpr int kRowHeight = 18, kNameWidth = 230, kBarSpan = 400;

// Draws one horizontal bar below the other, so the height follows the number of names while the
// width is fixed. The name stands left of the bar and the count right after its end.
std::string RowChart(const Chart& c) {
  const size_t n = c.bins.size();
  size_t max = 1;
  for (const Bin& b : c.bins) max = std::max(max, b.count);
  std::string s = "<svg class=\"plot\" width=\"" + std::to_string(kNameWidth + kBarSpan + 60) + "\" height=\"" +
                  std::to_string(n * kRowHeight + 4) + "\" data-span=\"" + std::to_string(kBarSpan) + "\">";
  for (size_t i = 0; i < n; ++i) {
    const Bin& b = c.bins[i];
    const double y = i * kRowHeight + 2;
    const double w = static_cast<double>(kBarSpan) * b.count / max;
    // Only the visible name is cut; the bar's tooltip below has the full one.
    s += "<text x=\"" + std::to_string(kNameWidth - 6) + "\" y=\"" + Fixed(y + 13) + "\" text-anchor=\"end\">" +
         HtmlText(Shortened(b.label, 30)) + "</text>";
    s += "<rect class=\"bin\" data-i=\"" + std::to_string(i) + "\" x=\"" + std::to_string(kNameWidth) + "\" y=\"" +
         Fixed(y + 2) + "\" width=\"" + Fixed(w) + "\" height=\"" + std::to_string(kRowHeight - 4) + "\"><title>" +
         HtmlText(b.label) + ": " + std::to_string(b.count) + "</title></rect>";
    s += "<text class=\"count\" data-i=\"" + std::to_string(i) + "\" x=\"" + Fixed(kNameWidth + w + 4) + "\" y=\"" +
         Fixed(y + 13) + "\">" + std::to_string(b.count) + "</text>";
  }
  return s + "</svg>";
}

// The note and the chart's id go in as they are, so a caller must pass a note that is already
// valid HTML. The title is escaped here.
std::string ChartFigure(const Chart& c, const std::string& note) {
  std::string s = "<figure class=\"chart\" id=\"chart-" + c.id + "\" data-chart=\"" + c.id + "\" data-kind=\"" +
                  (c.numeric ? "columns" : "rows") + "\" data-bins=\"" + std::to_string(c.bins.size()) + "\">";
  s += "<figcaption><b>" + HtmlText(c.title) + "</b> <span class=\"files\">" + std::to_string(c.files) +
       "</span> photos";
  if (c.outOfRange) s += ", " + std::to_string(c.outOfRange) + " with a value too far out to chart";
  if (!note.empty()) s += "<br><span class=\"note\">" + note + "</span>";
  s += "</figcaption>";
  // A chart without bins gets a sentence instead of an empty drawing, so the figure keeps its
  // place on the page.
  if (c.bins.empty())
    s += "<p class=\"empty\">No photo has this value.</p>";
  else
    s += c.numeric ? ColumnChart(c) : RowChart(c);
  return s + "</figure>";
}

// A logarithmic or linear axis from lo to hi onto [a, b] pixels.
struct Axis {
  // Pixel a belongs to lo and b to hi. a may be the larger one, as on the vertical axes, where SVG
  // counts downwards. lo and hi must differ, and a logarithmic axis needs them and the value above
  // zero.
  double lo, hi, a, b;
  bool log;
  double operator()(double v) const {
    // t is the share of the way from lo to hi. On a logarithmic axis from 10 to 1000, the value
    // 100 gives 0.5 and lands in the middle.
    const double t = log ? (std::log(v) - std::log(lo)) / (std::log(hi) - std::log(lo)) : (v - lo) / (hi - lo);
    return a + t * (b - a);
  }
};

// The square root makes the circle's area, rather than its width, follow the count. The largest
// point gets radius 10, one with a quarter of its photos 6, and the added 2 keeps single photos
// visible.
std::string PointRadius(size_t count, size_t max) {
  return Fixed(2 + 8 * std::sqrt(static_cast<double>(count) / max));
}

// The two callbacks supply the class and the tooltip for a point, and both results go in
// unescaped. The position in set.points becomes data-i, the same number rowPoint holds for the
// rows.
std::string Circles(const PointSet& set, const Axis& x, const Axis& y, const std::function<std::string(const Point&)>& cls,
                    const std::function<std::string(const Point&)>& title) {
  size_t max = 1;
  for (const Point& p : set.points) max = std::max(max, p.count);
  std::string s;
  for (size_t i = 0; i < set.points.size(); ++i) {
    const Point& p = set.points[i];
    s += "<circle class=\"pt " + cls(p) + "\" data-i=\"" + std::to_string(i) + "\" cx=\"" + Fixed(x(p.x)) +
         "\" cy=\"" + Fixed(y(p.y)) + "\" r=\"" + PointRadius(p.count, max) + "\"><title>" + title(p) + ": " +
         std::to_string(p.count) + "</title></circle>";
  }
  return s;
}

std::string TimeText(double seconds) {
  char text[32];
  // Short times read as a fraction, so 0.004 becomes "1/250"; from half a second on they are
  // rounded to tenths, so 2.54 becomes "2.5s". The fraction needs a time above zero.
  if (seconds < 0.5)
    std::snprintf(text, sizeof text, "1/%.0f", 1 / seconds);
  else
    std::snprintf(text, sizeof text, "%gs", std::round(seconds * 10) / 10);
  return text;
}

std::string ScatterFigure(const PointSet& set) {
  std::string s = "<figure class=\"points\" id=\"chart-scatter\" data-points=\"scatter\" data-count=\"" +
                  std::to_string(set.points.size()) + "\"><figcaption><b>" + HtmlText(set.title) +
                  "</b> <span class=\"files\">" + std::to_string(set.files) +
                  "</span> photos<br><span class=\"note\">The line is the hand-holding rule, 1/focal length "
                  "seconds: orange points are slower than it.</span></figcaption>";
  // Without points the limits below would stay reversed and the axes would be meaningless.
  if (set.points.empty()) return s + "<p class=\"empty\">No photo has both values.</p></figure>";
  // Both axes are logarithmic, so neither limit may reach zero; Scatter has already dropped focal
  // lengths that round to 0.
  double fx0 = 1e9, fx1 = 0, ty0 = 1e9, ty1 = 0;
  for (const Point& p : set.points) {
    fx0 = std::min(fx0, p.x), fx1 = std::max(fx1, p.x);
    ty0 = std::min(ty0, p.y), ty1 = std::max(ty1, p.y);
  }
  // Some room around the points, and the line always inside the view.
  fx0 /= 1.25, fx1 *= 1.25, ty0 = std::min(ty0, 1 / fx1) / 1.5, ty1 = std::max(ty1, 1 / fx0) * 1.5;
  const int w = 640, h = 360, left = 56, bottom = 40, top = 10, right = 16;
  const Axis x{fx0, fx1, static_cast<double>(left), static_cast<double>(w - right), true};
  // The bottom edge is given for the shortest time, so longer exposures lie higher.
  const Axis y{ty0, ty1, static_cast<double>(h - bottom), static_cast<double>(top), true};
  s += "<svg class=\"plot\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">";
  s += "<rect class=\"frame\" x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
       std::to_string(w - left - right) + "\" height=\"" + std::to_string(h - top - bottom) + "\"/>";
  for (double f : {8, 10, 14, 18, 24, 28, 35, 50, 70, 85, 105, 135, 200, 300, 400, 600, 800, 1200, 2000}) {
    if (f < fx0 || f > fx1) continue;
    // Drops the ".0" that Fixed adds to these whole numbers.
    s += "<text x=\"" + Fixed(x(f)) + "\" y=\"" + std::to_string(h - bottom + 14) + "\" text-anchor=\"middle\">" +
         Fixed(f).substr(0, Fixed(f).size() - 2) + "</text>";
  }
  // Every second whole stop, named as cameras name it (1/30, 1/125, 1/500).
  const Scale time = Scale::Fit(ScaleKind::kExposureTime, {});
  // Six third stops are two whole ones. The start is rounded down to a multiple of 6, so the
  // labels name the same times whatever the range. For ty0 = 0.001, 3 * log2 is about -29.9 and k
  // starts at -30.
  for (int k = static_cast<int>(std::floor(3 * std::log2(ty0) / 6)) * 6; time.Centre(k) <= ty1; k += 6) {
    // The rounded start can lie below the plot, so that label is skipped.
    if (time.Centre(k) < ty0) continue;
    s += "<text x=\"" + std::to_string(left - 4) + "\" y=\"" + Fixed(y(time.Centre(k)) + 4) +
         "\" text-anchor=\"end\">" + HtmlText(time.Label(k)) + "</text>";
  }
  s += "<text x=\"" + std::to_string((left + w) / 2) + "\" y=\"" + std::to_string(h - 6) +
       "\" text-anchor=\"middle\">35 mm focal length (mm)</text>";
  // On two logarithmic axes 1/f is a straight line, so its two end points are enough.
  s += "<line class=\"rule\" x1=\"" + Fixed(x(fx0)) + "\" y1=\"" + Fixed(y(1 / fx0)) + "\" x2=\"" + Fixed(x(fx1)) +
       "\" y2=\"" + Fixed(y(1 / fx1)) + "\"/>";
  // The margin of one percent keeps points lying on the line from turning orange through rounding:
  // at 50 mm the limit is 0.0202 s instead of 0.02.
  s += Circles(
      set, x, y, [](const Point& p) { return std::string(p.y > 1 / p.x * 1.01 ? "slow" : "fast"); },
      [](const Point& p) { return Fixed(p.x).substr(0, Fixed(p.x).size() - 2) + " mm, " + TimeText(p.y); });
  return s + "</svg></figure>";
}

// Expects at least one point, which ReportPage checks before the call; without one the limits
// would stay reversed.
std::string GpsFigure(const PointSet& set) {
  std::string s = "<figure class=\"points\" id=\"chart-gps\" data-points=\"gps\" data-count=\"" +
                  std::to_string(set.points.size()) + "\"><figcaption><b>" + HtmlText(set.title) +
                  "</b> <span class=\"files\">" + std::to_string(set.files) +
                  "</span> photos with a GPS position, longitude across, latitude up</figcaption>";
  double lon0 = 180, lon1 = -180, lat0 = 90, lat1 = -90;
  for (const Point& p : set.points) {
    lon0 = std::min(lon0, p.x), lon1 = std::max(lon1, p.x);
    lat0 = std::min(lat0, p.y), lat1 = std::max(lat1, p.y);
  }
  // Five percent of the larger side as a border. The floor of 0.01 gives a single spot a border of
  // 0.0005 degrees, so neither axis has zero length.
  const double pad = std::max({lon1 - lon0, lat1 - lat0, 0.01}) * 0.05;
  lon0 -= pad, lon1 += pad, lat0 -= pad, lat1 += pad;
  // Equal distances look equal in the middle of the area.
  const double aspect = std::cos((lat0 + lat1) / 2 * M_PI / 180) * (lon1 - lon0) / (lat1 - lat0);
  const int w = 640, left = 56, top = 10, bottom = 30;
  const double plotW = w - left - 16;
  // plotW is 568, so an area twice as wide as high gets 284 pixels of height. Beyond the limits of
  // 120 and 480 the equal scale gives way to a usable plot size.
  const double plotH = std::clamp(plotW / std::max(aspect, 1e-3), 120.0, 480.0);
  const int h = static_cast<int>(plotH) + top + bottom;
  const Axis x{lon0, lon1, static_cast<double>(left), left + plotW, false};
  const Axis y{lat0, lat1, top + plotH, static_cast<double>(top), false};
  s += "<svg class=\"plot\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">";
  s += "<rect class=\"frame\" x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
       Fixed(plotW) + "\" height=\"" + Fixed(plotH) + "\"/>";
  char corner[96];
  // The labels under the plot name its north-west and south-east corners, border included,
  // latitude first.
  std::snprintf(corner, sizeof corner, "%.4f, %.4f", lat1, lon0);
  s += "<text x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(h - 16) + "\">" + corner + "</text>";
  std::snprintf(corner, sizeof corner, "%.4f, %.4f", lat0, lon1);
  s += "<text x=\"" + Fixed(left + plotW) + "\" y=\"" + std::to_string(h - 16) + "\" text-anchor=\"end\">" + corner +
       "</text>";
  s += Circles(
      set, x, y, [](const Point&) { return std::string(); },
      [](const Point& p) {
        char t[64];
        std::snprintf(t, sizeof t, "%.5f, %.5f", p.y, p.x);
        return std::string(t);
      });
  return s + "</svg></figure>";
}

// --- Thumbnails and failures --------------------------------------------------

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// gridIndex counts tiles while row counts report rows. The thumbnails go by the first and data-row
// carries the second, the numbering the data columns use.
std::string Tile(const Report& r, size_t gridIndex) {
  const size_t row = r.grid[gridIndex];
  const ReportRecord& x = r.rows[row];
  // The thumbnails are filled in after Finish and may be fewer than the tiles; a tile without one
  // is drawn with a placeholder.
  const std::string& jpeg = gridIndex < r.gridThumbnails.size() ? r.gridThumbnails[gridIndex] : std::string();
  std::string s = "<figure class=\"tile\" data-row=\"" + std::to_string(row) + "\">";
  if (!jpeg.empty())
    s += "<img alt=\"\" src=\"data:image/jpeg;base64," + Base64(jpeg) + "\">";
  else
    s += "<div class=\"none\">no thumbnail</div>";
  s += "<figcaption><b title=\"" + HtmlText(x.file) + "\">" + HtmlText(Shortened(BaseName(x.file), 40)) + "</b><br>" +
       HtmlText(CameraName(x));
  // The first ten characters are the date, and the one after them, a separator, is replaced by a
  // space. The text must have at least 11 characters, or substr throws.
  if (x.dateTaken) s += "<br>" + HtmlText(x.dateTaken->substr(0, 10) + " " + x.dateTaken->substr(11));
  std::string fields;
  char t[48];
  if (x.focal35) {
    std::snprintf(t, sizeof t, "%.0f mm", *x.focal35);
    fields += t;
  }
  // The dot goes in only when a field stands before it, so a missing focal length leaves no stray
  // separator.
  if (x.fNumber) {
    std::snprintf(t, sizeof t, "%sf/%.1f", fields.empty() ? "" : " \u00b7 ", *x.fNumber);
    fields += t;
  }
  // A zero time is left out because TimeText divides by it.
  if (x.exposureTime && *x.exposureTime > 0) fields += (fields.empty() ? "" : " \u00b7 ") + TimeText(*x.exposureTime);
  if (x.iso) {
    std::snprintf(t, sizeof t, "%sISO %.0f", fields.empty() ? "" : " \u00b7 ", *x.iso);
    fields += t;
  }
  if (!fields.empty()) s += "<br>" + fields;
  return s + "</figcaption></figure>";
}

// Lists unreadable files together with those read only in part, so the number in the heading can
// be larger than the failed count in the page header. Partial entries carry a class of their own.
std::string FailureTable(const Report& r) {
  std::string s = "<section id=\"failures\"><h2>Files that failed <span class=\"files\">" +
                  std::to_string(r.failures.size()) + "</span></h2>";
  if (r.failures.empty()) return s + "<p class=\"empty\">None: every file was read.</p></section>";
  s += "<table><thead><tr><th>File</th><th>Code</th><th>Reason</th></tr></thead><tbody>";
  for (size_t i = 0; i < r.failures.size() && i < kMaxFailureRows; ++i) {
    const FileFailure& f = r.failures[i];
    s += "<tr" + std::string(f.partial ? " class=\"partial\"" : "") + "><td>" + HtmlText(f.file) + "</td><td>" +
         std::to_string(f.failure.code) + "</td><td>" + HtmlText(f.failure.message) + "</td></tr>";
  }
  s += "</tbody></table>";
  // The heading keeps the full number, and this line accounts for the rest: 1200 entries show 1000
  // rows and "and 200 more".
  if (r.failures.size() > kMaxFailureRows)
    s += "<p>and " + std::to_string(r.failures.size() - kMaxFailureRows) +
         " more (all of them are in <code>tessark report --json-summary</code>).</p>";
  return s + "</section>";
}

std::string FocalNote(const Chart& c) {
  std::string note = "From";
  // The order must match the one in which ReportBuilder::Finish adds the sources, since the two
  // are paired by position.
  const char* words[] = {"the file's own tag", "the camera table", "the sensor size the file states",
                         "the user-wide factor"};
  for (size_t i = 0; i < c.sources.size() && i < 4; ++i)
    note += std::string(i ? ", " : " ") + words[i] + ": " + std::to_string(c.sources[i].second);
  return note;
}

std::string Data(const Report& r) {
  // Days are written relative to the earliest one to keep the column narrow: day 19358 would need
  // three digits, while a span of three years fits in two.
  int dayBase = 0;
  bool any = false;
  // The first dated row sets the base and later ones can only lower it. With no dated row it stays
  // 0.
  for (const ReportRecord& x : r.rows)
    if (x.day) dayBase = any ? std::min(dayBase, *x.day) : *x.day, any = true;
  std::vector<int> days;
  // The earliest day becomes 0 and an undated row -1, which Column stores as 1 and 0.
  for (const ReportRecord& x : r.rows) days.push_back(x.day ? *x.day - dayBase : -1);
  std::string s = "{\"rows\":" + std::to_string(r.rows.size()) + ",\"dayBase\":" + std::to_string(dayBase) +
                  ",\"cols\":{\"camera\":" + Column(r.rowCamera) + ",\"day\":" + Column(days);
  for (const Chart& c : r.charts) s += ",\"" + c.id + "\":" + Column(c.rowBin);
  s += ",\"scatter\":" + Column(r.scatter.rowPoint) + ",\"gps\":" + Column(r.gps.rowPoint) + "}}";
  return s;
}

std::string Filters(const Report& r) {
  std::vector<size_t> perCamera(r.cameras.size());
  std::optional<std::string> first, last;
  for (size_t i = 0; i < r.rows.size(); ++i) {
    ++perCamera[r.rowCamera[i]];
    // Dates written year first with fixed widths sort as text in calendar order, so plain string
    // comparison finds the first and the last day.
    if (const auto& d = r.rows[i].dateTaken) {
      const std::string day = d->substr(0, 10);
      if (!first || day < *first) first = day;
      if (!last || day > *last) last = day;
    }
  }
  std::string s = "<form id=\"filters\" onsubmit=\"return false\"><label>Camera <select id=\"f-camera\"><option value=\"\">all cameras (" +
                  std::to_string(r.rows.size()) + ")</option>";
  // The option's value is the camera id. Ids are in bar order, so the list starts with the camera
  // that has the most photos.
  for (size_t i = 0; i < r.cameras.size(); ++i)
    s += "<option value=\"" + std::to_string(i) + "\">" + HtmlText(r.cameras[i]) + " (" + std::to_string(perCamera[i]) +
         ")</option>";
  s += "</select></label>";
  // Limits both date fields to the days that occur. Without any dated photo the fields get no
  // limits.
  const std::string bounds =
      (first ? " min=\"" + *first + "\"" : std::string()) + (last ? " max=\"" + *last + "\"" : std::string());
  s += " <label>taken from <input type=\"date\" id=\"f-from\"" + bounds + "></label>";
  s += " <label>to <input type=\"date\" id=\"f-to\"" + bounds + "></label>";
  s += " <button type=\"button\" id=\"f-reset\">all photos</button> <output id=\"f-status\">" +
       std::to_string(r.rows.size()) + " of " + std::to_string(r.rows.size()) +
       " photos</output><br><span class=\"note\">With a date set, photos without a date are left out.</span></form>";
  return s;
}

}  // namespace

// Quotes are escaped as well, so the result fits inside an attribute as well as between tags.
// Bytes that are not valid UTF-8 become replacement characters, which keeps the page's declared
// encoding true.
std::string HtmlText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The loop has no step of its own, because a character can take several bytes and each branch
  // moves i by what it consumed.
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default:
          // Control characters have no place in a page's text.
          if (c < 0x20 && c != '\t' && c != '\n') out += "\uFFFD";
          else out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceAt(text, i);
    // Only one byte is replaced and reading resumes at the next, so a broken sequence does not
    // swallow the valid text after it.
    if (len == 0) {
      out += "\uFFFD";
      ++i;
      continue;
    }
    // A complete multi-byte character is copied unchanged, since none of its bytes can be mistaken
    // for markup.
    out.append(text, i, len);
    i += len;
  }
  return out;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters, so 4 bytes reserve 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
  // Written as i + 2 < size rather than with a subtraction, which would wrap around for inputs
  // shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = p[i] << 16 | p[i + 1] << 8 | p[i + 2];
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(v >> shift) & 63];
  }
  // One or two bytes are left over. They are padded with zero bits and the missing characters
  // written as "=": "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    const uint32_t v = p[i] << 16 | (i + 1 < bytes.size() ? p[i + 1] << 8 : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string ReportPage(const Report& r, const PageInfo& info) {
  std::string inputs;
  // Escaped once while joining, so the title and the heading can both use the result as it is.
  for (const std::string& in : info.inputs) inputs += (inputs.empty() ? "" : ", ") + HtmlText(in);
  // The policy allows inline styles and scripts and images from data URIs and nothing else, so the
  // style sheet, the script and the thumbnails must all be embedded in the page.
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>Photo report: " +
      inputs + "</title><style>" + kReportStyle + "</style></head><body>";
  s += "<header><h1>Photo report</h1><p>" + inputs + "<br>" + std::to_string(r.files) + " files: " +
       std::to_string(r.withExif) + " with Exif data, " + std::to_string(r.withoutExif) + " JPEG files without, " +
       std::to_string(r.failed) + " failed. Made by tessark on " + HtmlText(info.generated) + ".</p></header>";
  s += Filters(r);
  s += "<section id=\"charts\">";
  // The id must match the one Finish gives the focal length chart, or its note on sources
  // disappears.
  for (const Chart& c : r.charts) s += ChartFigure(c, c.id == "focal_35mm" ? FocalNote(c) : std::string());
  s += ScatterFigure(r.scatter);
  // A report without positions has no map at all, while the scatter plot above says so in a
  // sentence.
  if (!r.gps.points.empty()) s += GpsFigure(r.gps);
  s += "</section>";
  s += "<section id=\"thumbnails\"><h2>Thumbnails <span class=\"files\">" + std::to_string(r.grid.size()) + "</span>";
  if (r.rows.size() > r.grid.size()) s += " of " + std::to_string(r.rows.size()) + " photos";
  s += "</h2><div class=\"grid\">";
  for (size_t i = 0; i < r.grid.size(); ++i) s += Tile(r, i);
  s += "</div></section>";
  s += FailureTable(r);
  // Data writes only numbers, fixed ids and the column alphabet, so nothing in it can end the
  // script element early. Free text added there would need escaping of its own.
  s += "<script type=\"application/json\" id=\"tsk-data\">" + Data(r) + "</script>";
  // Comes last so that the figures, the filters and the data element are already in the document
  // when it runs.
  s += "<script>" + std::string(kReportScript) + "</script></body></html>\n";
  return s;
}

}  // namespace tessark_cli
