// tessark factor: show or set the user-wide 35 mm conversion factor, and
// where the profile and the camera data files are; or each file's 35 mm
// equivalent and the rule that gave it.

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "error_text.h"
#include "info_record.h"
#include "json_writer.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct FactorOptions {
  std::vector<std::string> args;
};

// Factors real sensors have lie between medium format's (about 0.5) and
// the smallest phone sensors' (under 10); beyond these bounds a number is a
// typing error.
constexpr double kMinFactor = 0.01;
constexpr double kMaxFactor = 100;

// The factor as the profile holds it: two decimals.
double Stored(double factor) { return std::round(factor * 100.0) / 100.0; }

std::string Number(double v) {
  std::string s;
  AppendNumber(s, v);
  return s;
}

// Whether the profile holds a factor: a E35mmConvertFactor line in its
// [Tessark] section. Without one the library uses its default.
bool ProfileHoldsFactor(const std::string& profile) {
  // A profile that cannot be opened ends the loop at once and gives false, the same answer as a
  // profile without the line.
  std::ifstream in(profile);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) continue;
    // A line that opens with a bracket ends the section before it, so the key counts only under
    // [Tessark]. The compare covers nine characters: text after the closing bracket does not
    // matter.
    if (line[start] == '[') {
      inSection = line.compare(start, 9, "[Tessark]") == 0;
      continue;
    }
    // Only the key and a later equals sign are looked for; the value is not parsed here.
    if (inSection && line.compare(start, 18, "E35mmConvertFactor") == 0 &&
        line.find('=', start + 18) != std::string::npos)
      return true;
  }
  return false;
}

int ShowFactor() {
  int status = kExitOk;
  ClearError();
  const double factor = tskGetE35mmConvertFactor();

  ClearError();
  CString profile;
  const bool haveProfile = tskGetTessarkProfileName(profile) != 0;
  const bool isDefault = !haveProfile || !ProfileHoldsFactor(profile.str());
  std::printf("factor       %s%s\n", Number(factor).c_str(), isDefault ? " (the default: none set)" : "");
  if (haveProfile) {
    std::printf("profile      %s\n", profile.c_str());
  } else {
    std::printf("profile      -\n");
    Failure f = ReportedFailure().value_or(Failure{0, "no configuration directory ($XDG_CONFIG_HOME or $HOME)"});
    if (f.code)
      PrintFailure("profile", f);
    else
      PrintProblem("profile", f.message);
    status = kExitFailed;
  }

  // Where the library looked for the camera table, in its order, and the
  // file it read.
  char dir[NESK_MAX_PATH];
  const bool privateDir = NeskGetVarneoTempDir(dir) != 0;
  char place[4096];
  int state = 0;
  for (unsigned i = 0; tskGetCameraDataPlace(i, place, sizeof place, nullptr, &state); ++i) {
    const char* note = state == 2 ? " (read)" : state == 1 ? " (there, not read)" : " (not there)";
    std::printf("%s %s%s\n", i == 0 ? "camera data " : "            ", place, note);
  }
  if (!privateDir) {
    PrintProblem("camera data", "the private temporary directory is not usable");
    status = kExitFailed;
  }
  if (isDefault)
    std::fprintf(stderr,
                 "tessark: warning: the default factor %s is in use for cameras the camera data do not name;\n"
                 "         set your camera's with 'tessark factor N' (e.g. 1.5 for APS-C, 2 for Four Thirds)\n",
                 Number(factor).c_str());
  return status;
}

int SetFactor(double value) {
  ClearError();
  tskSetE35mmConvertFactor(value);
  std::optional<Failure> f = ReportedFailure();
  // The setter gives no result: reading the factor back tells whether it
  // was stored.
  const double now = tskGetE35mmConvertFactor();
  // Compared with the rounded value because the profile keeps two decimals: 1.234 has to read back
  // as 1.23. The small tolerance absorbs floating-point noise.
  if (f || std::fabs(now - Stored(value)) > 1e-9) {
    CString profile;
    tskGetTessarkProfileName(profile);
    const std::string where = profile.IsEmpty() ? std::string("profile") : profile.str();
    if (f)
      PrintFailure(where, *f);
    else
      PrintProblem(where, "the factor could not be stored");
    return kExitFailed;
  }
  std::printf("factor       %s\n", Number(now).c_str());
  return kExitOk;
}

// Each file's 35 mm equivalent and the rule that gave it, one line each:
// FILE, the millimetres (or "-" without a focal length), the rule.
int ShowFiles(const std::vector<std::string>& files) {
  int status = kExitOk;
  for (const std::string& file : files) {
    InfoRecord r = ReadInfo(file, false);
    if (r.error) {
      PrintFailure(file, *r.error);
      status = kExitFailed;
      continue;
    }
    if (!r.exif) {
      std::printf("%s\t-\tno Exif data\n", file.c_str());
      continue;
    }
    if (!r.focal35mm) {
      std::printf("%s\t-\tno focal length\n", file.c_str());
      continue;
    }
    std::printf("%s\t%s mm\t%s\n", file.c_str(), Number(*r.focal35mm).c_str(), FocalSourceName(r.focal35mmSource));
  }
  return status;
}

// A single argument that is a number sets the factor; anything else names
// files.
std::optional<double> FactorArgument(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(args[0].c_str(), &end);
  if (*end != '\0') return std::nullopt;
  if (!std::isfinite(v) || Stored(v) < kMinFactor || v > kMaxFactor)
    throw CLI::ValidationError("FACTOR", "must be a number from 0.01 to 100");
  return v;
}

}  // namespace

void AddFactorCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<FactorOptions>();
  CLI::App* cmd = app.add_subcommand(
      "factor", "Show or set the user-wide 35 mm conversion factor, or show files' 35 mm values");
  cmd->footer(
      "The 35 mm equivalent focal length is the first of these the file allows:\n"
      "  file          its own FocalLengthIn35mmFilm;\n"
      "  camera table  the focal length times the camera's factor from the camera\n"
      "                data file (the places are listed by 'tessark factor');\n"
      "  sensor        the focal length times the factor of the sensor size the\n"
      "                file states (FocalPlaneX/YResolution over the image size);\n"
      "  user factor   the focal length times this factor.\n"
      "The factor is kept with two decimals in the profile file. A single number\n"
      "sets it; other arguments are files, each shown with its value and rule\n"
      "(a file named like a number: ./4.8).\n"
      "Examples:\n"
      "  tessark factor\n"
      "  tessark factor 1.6\n"
      "  tessark factor *.jpg");
  cmd->add_option("FACTOR|FILE", o->args, "New factor (0.01 to 100, kept with two decimals), or files")
      ->type_name("");
  cmd->callback([o, &status] {
    if (o->args.empty()) {
      status = ShowFactor();
    } else if (std::optional<double> v = FactorArgument(o->args)) {
      status = SetFactor(*v);
    } else {
      status = ShowFiles(o->args);
    }
  });
}

}  // namespace tessark_cli
