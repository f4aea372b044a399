/*
 * Renders an InfoRecord as rows of a label and a value, added one after another to a string that
 * is then returned. The block opens with the file name and any warnings; for an image without Exif
 * data one more row ends it. Otherwise the rows follow in a fixed order, and a value that is
 * absent generally shows as "-". WithRaw and Or test whether there is a value before they pass it
 * to the helpers that put it into words. Nothing is kept between calls.
 */
#include "info_table.h"

#include <cmath>
#include <cstdio>

#include "file_walk.h"
#include "open_failure.h"
#include "tessark/extra.h"
#include "utf8.h"

namespace tessark_cli {

std::string Decimal(double v, int maxDecimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", maxDecimals, v);
  std::string s = buf;
  // Zeros are stripped only behind a decimal point, so 100 with no decimals stays "100" while
  // "28.050" becomes "28.05". The loop cannot run past the point, which is removed next if nothing
  // follows it.
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // A small negative value can round to nothing: -0.001 at two decimals is "-0.00", stripped to
  // "-0", and loses its sign here.
  if (s == "-0") s = "0";
  return s;
}

std::string SecondsWords(double t) {
  // Written as !(t > 0) so that NaN is caught along with zero and negatives; none of them may
  // reach the division below.
  if (!(t > 0) || !std::isfinite(t)) return Decimal(t, 2) + " s";
  // Below half a second cameras name the fraction: 1/160, 1/8000.
  if (t < 0.5) {
    const double inverse = 1.0 / t;
    // An inverse under 10 keeps one decimal, since a whole number would be too coarse: 0.4 s gives
    // "1/2.5 s", while 0.00625 s gives "1/160 s".
    return "1/" + Decimal(inverse < 10 ? inverse : std::round(inverse), 1) + " s";
  }
  return Decimal(t, 1) + " s";
}

// Takes the value apart by bits: 0 is fired, 1-2 the return light, 3-4 the mode, 5 no flash
// function, 6 red-eye reduction. 0x19 has bit 0 set and mode 3, so it reads "fired (auto)". Field
// values without a case below add no words.
std::string FlashWords(int64_t v) {
  std::string words = (v & 1) ? "fired" : "did not fire";
  std::string more;
  auto add = [&](const char* w) {
    if (!more.empty()) more += ", ";
    more += w;
  };
  switch ((v >> 3) & 3) {
    case 1: add("compulsory flash"); break;
    case 2: add("flash off"); break;
    case 3: add("auto"); break;
  }
  switch ((v >> 1) & 3) {
    case 2: add("no return light detected"); break;
    case 3: add("return light detected"); break;
  }
  if (v & 0x20) add("no flash function");
  if (v & 0x40) add("red-eye reduction");
  if (!more.empty()) words += " (" + more + ")";
  return words;
}

std::string OrientationWords(int64_t v) {
  switch (v) {
    case 1: return "normal";
    case 2: return "mirror left to right to show";
    case 3: return "rotate 180° to show";
    case 4: return "mirror top to bottom to show";
    case 5: return "mirror left to right, then rotate 90° counter-clockwise to show";
    case 6: return "rotate 90° clockwise to show";
    case 7: return "mirror left to right, then rotate 90° clockwise to show";
    case 8: return "rotate 90° counter-clockwise to show";
    default: return "unknown";
  }
}

namespace {

const char* ProgramWords(int64_t v) {
  static const char* const kWords[] = {"not defined",     "manual",         "normal program", "aperture priority",
                                       "shutter priority", "creative program", "action program", "portrait mode",
                                       "landscape mode"};
  // The number comes from the image, so the range check has to stand before the index.
  return v >= 0 && v <= 8 ? kWords[v] : "unknown";
}

const char* MeteringWords(int64_t v) {
  static const char* const kWords[] = {"unknown", "average", "center-weighted average", "spot",
                                       "multi-spot", "multi-segment", "partial"};
  // 255 lies beyond the table and must be tested first, or the range check would turn it into
  // "unknown".
  if (v == 255) return "other";
  return v >= 0 && v <= 6 ? kWords[v] : "unknown";
}

const char* WhiteBalanceWords(int64_t v) { return v == 0 ? "auto" : v == 1 ? "manual" : "unknown"; }

// Empty both for an absent value and for a zero denominator; WithRaw tells the two apart.
std::optional<double> Quotient(const std::optional<Rational>& r) {
  if (!r || r->den == 0) return std::nullopt;
  return static_cast<double>(r->num) / static_cast<double>(r->den);
}

// Reads r without a test, so the caller must know that it holds a value.
std::string Raw(const std::optional<Rational>& r) {
  return std::to_string(r->num) + "/" + std::to_string(r->den);
}

// The words, with the stored rational behind them; "-" when absent.
template <typename Words>
std::string WithRaw(const std::optional<Rational>& r, Words words) {
  if (!r) return "-";
  std::optional<double> q = Quotient(r);
  // With a zero denominator there is nothing to put into words, so only the stored pair is shown,
  // such as "(0/0)".
  if (!q) return "(" + Raw(r) + ")";
  return words(*q) + "  (" + Raw(r) + ")";
}

template <typename T, typename Words>
std::string Or(const std::optional<T>& v, Words words) {
  return v ? words(*v) : std::string("-");
}

// Labels are padded to 18 columns behind a two-space indent so that the values line up. The value
// bypasses the fixed buffer, so its length is not bound by it.
void Row(std::string& out, const char* label, const std::string& value) {
  char head[32];
  std::snprintf(head, sizeof head, "  %-18s", label);
  out += head;
  out += value;
  out += '\n';
}

// The letter replaces the sign: -33.5 gives "33.5° S". Zero takes the positive letter.
std::string Coordinate(double v, char positive, char negative) {
  return Decimal(std::fabs(v), 6) + "° " + (v < 0 ? negative : positive);
}

std::string Position(const GpsPosition& g) {
  std::string s;
  if (g.latitude) s = Coordinate(*g.latitude, 'N', 'S');
  if (g.longitude) s += (s.empty() ? "" : ", ") + Coordinate(*g.longitude, 'E', 'W');
  // Altitude has no letter, so a height below sea level keeps its minus sign.
  if (g.altitude) s += (s.empty() ? "" : ", ") + Decimal(*g.altitude, 1) + " m";
  return s.empty() ? "-" : s;
}

// Prefers dateTimeOriginal, which may carry an offset from UTC. Index 10 is the T and index 19 the
// start of the offset, so "2021-05-04T10:11:12+02:00" becomes "2021-05-04 10:11:12 +02:00". Both
// fields must keep this fixed layout for the indexes to hold.
std::string Date(const InfoRecord& r) {
  if (r.dateTimeOriginal) {
    std::string d = *r.dateTimeOriginal;
    d[10] = ' ';
    if (d.size() > 19) d.insert(19, " ");
    return d;
  }
  if (r.dateTaken) {
    std::string d = *r.dateTaken;
    d[10] = ' ';
    return d;
  }
  return "-";
}

std::string Focal35mm(const InfoRecord& r) {
  if (!r.focal35mm) return "-";
  return Decimal(*r.focal35mm, 1) + " mm  (" + FocalSourceWords(r.focal35mmSource) + ")";
}

}  // namespace

std::string InfoErrorTable(const std::string& file, const Failure& failure) {
  std::string out = TerminalSafe(file) + "\n";
  Row(out, "Error", TerminalSafe(failure.message) + "  (" + std::to_string(failure.code) + ")");
  return out;
}

std::string InfoTable(const InfoRecord& r) {
  std::string out = TerminalSafe(r.file) + "\n";
  for (const Failure& w : r.warnings)
    Row(out, "Warning", TerminalSafe(w.message) + "  (" + std::to_string(w.code) + ")");
  // Stays null for a JPEG, which therefore gets no Container row; the row without Exif data then
  // uses kNoExif.
  const char* container = r.container != TSK_CONTAINER_JPEG ? ContainerName(r.container) : nullptr;
  if (!r.exif) {
    Row(out, "Exif", std::string("none (") + (container ? std::string("a ") + container + " image without Exif data" : kNoExif) + ")");
    return out;
  }
  if (container) Row(out, "Container", container);
  const auto safe = [](const std::string& s) { return TerminalSafe(s); };
  Row(out, "Make", Or(r.make, safe));
  Row(out, "Model", Or(r.model, safe));
  Row(out, "Lens", Or(r.lensModel, safe));
  Row(out, "Date taken", Date(r));
  Row(out, "Orientation",
      Or(r.orientation, [](int64_t v) { return std::to_string(v) + " (" + OrientationWords(v) + ")"; }));
  // The stored value says more than the plain yes or no, so r.flash is used only when it is
  // absent.
  if (r.flashValue)
    Row(out, "Flash", FlashWords(*r.flashValue) + "  (" + std::to_string(*r.flashValue) + ")");
  else
    Row(out, "Flash", Or(r.flash, [](bool on) { return std::string(on ? "fired" : "did not fire"); }));
  Row(out, "Exposure time", WithRaw(r.exposureTime, SecondsWords));
  // The stored number is an exponent: the time is 2^-apex seconds, so 5/1 gives 0.03125 s and the
  // row reads "1/32 s, APEX 5  (5/1)".
  Row(out, "Shutter speed", WithRaw(r.shutterSpeed, [](double apex) {
        return SecondsWords(std::exp2(-apex)) + ", APEX " + Decimal(apex, 2);
      }));
  Row(out, "F-number", WithRaw(r.fNumber, [](double f) { return "f/" + Decimal(f, 1); }));
  // Here the f-number is 2^(apex/2): 3/1 gives 2.828, shown as "f/2.8, APEX 3  (3/1)".
  Row(out, "Aperture", WithRaw(r.aperture, [](double apex) {
        return "f/" + Decimal(std::exp2(apex / 2), 1) + ", APEX " + Decimal(apex, 2);
      }));
  Row(out, "Exposure bias", Or(r.exposureBias, [](double ev) {
        const std::string d = Decimal(ev, 2);
        // The plus sign depends on the rounded text too, so 0.001 shows as "0 EV" and not "+0 EV".
        return (ev > 0 && d != "0" ? "+" : "") + d + " EV";
      }));
  Row(out, "ISO", Or(r.iso, [](int64_t v) { return std::to_string(v); }));
  Row(out, "Exposure program",
      Or(r.exposureProgram, [](int64_t v) { return std::string(ProgramWords(v)) + "  (" + std::to_string(v) + ")"; }));
  Row(out, "Metering mode",
      Or(r.meteringMode, [](int64_t v) { return std::string(MeteringWords(v)) + "  (" + std::to_string(v) + ")"; }));
  Row(out, "White balance", Or(r.whiteBalance, [](int64_t v) {
        return std::string(WhiteBalanceWords(v)) + "  (" + std::to_string(v) + ")";
      }));
  Row(out, "Focal length", WithRaw(r.focalLength, [](double mm) { return Decimal(mm, 1) + " mm"; }));
  Row(out, "35 mm equivalent", Focal35mm(r));
  if (r.width && r.height)
    Row(out, "Dimensions", std::to_string(*r.width) + " x " + std::to_string(*r.height));
  else
    Row(out, "Dimensions", r.width ? std::to_string(*r.width) + " x ?" : "-");
  Row(out, "GPS position", Position(r.gps));
  Row(out, "Thumbnail", r.thumbnail ? "yes" : "no");
  Row(out, "Sound clip", r.audio ? "yes" : "no");
  return out;
}

}  // namespace tessark_cli
