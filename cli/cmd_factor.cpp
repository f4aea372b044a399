// tessark factor: show or set the user-wide 35 mm conversion factor, and
// where the profile and the camera data files are.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "install_paths.h"
#include "json_writer.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

// An empty value means show the factor, a set one means store it.
struct FactorOptions {
  std::optional<double> value;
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

// Each part prints its row even when it fails, with a dash in place of the path. The failure is
// kept in status, so the later rows still appear before it is returned.
int ShowFactor() {
  int status = kExitOk;
  ClearError();
  const double factor = tskGetE35mmConvertFactor();

  // Cleared a second time so that ReportedFailure below speaks of the profile lookup, not of
  // reading the factor.
  ClearError();
  CString profile;
  const bool haveProfile = tskGetTessarkProfileName(profile) != 0;
  // The profile's text decides, not the number: a stored factor equal to the default still counts
  // as set.
  const bool isDefault = !haveProfile || !ProfileHoldsFactor(profile.str());
  std::printf("factor       %s%s\n", Number(factor).c_str(), isDefault ? " (the default: none set)" : "");
  if (haveProfile) {
    std::printf("profile      %s\n", profile.c_str());
  } else {
    std::printf("profile      -\n");
    // Code 0 marks a lookup that failed without a reported error; it sends the plain text to
    // PrintProblem instead of PrintFailure.
    Failure f = ReportedFailure().value_or(Failure{0, "no configuration directory ($XDG_CONFIG_HOME or $HOME)"});
    if (f.code)
      PrintFailure("profile", f);
    else
      PrintProblem("profile", f.message);
    status = kExitFailed;
  }

  char dir[NESK_MAX_PATH];
  const std::string installed = InstalledCameraData();
  if (NeskGetVarneoTempDir(dir)) {
    // The name is joined on without a separator, so dir is expected to end in one.
    const std::string own = std::string(dir) + "Camera.dat";
    const bool there = ::access(own.c_str(), R_OK) == 0;
    std::printf("camera data  %s%s\n", own.c_str(), there ? "" : " (not there)");
    if (!there && !installed.empty()) std::printf("             %s (installed; read in its place)\n", installed.c_str());
  } else {
    std::printf("camera data  -\n");
    if (!installed.empty()) std::printf("             %s (installed; read in its place)\n", installed.c_str());
    PrintProblem("camera data", "the private temporary directory is not usable");
    status = kExitFailed;
  }
  // Goes to standard error and leaves status alone: using the default is no failure, and standard
  // output keeps only the rows.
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

}  // namespace

void AddFactorCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<FactorOptions>();
  CLI::App* cmd = app.add_subcommand("factor", "Show or set the user-wide 35 mm conversion factor");
  cmd->footer(
      "The 35 mm equivalent focal length is the file's own FocalLengthIn35mmFilm\n"
      "when it has one; else the focal length times the camera's factor from the\n"
      "camera data file, or times this factor for cameras the file does not name.\n"
      "The factor is kept with two decimals in the profile file.\n"
      "Examples:\n"
      "  tessark factor\n"
      "  tessark factor 1.6");
  cmd->add_option_function<double>(
         "FACTOR",
         [o](const double& v) {
           // The lower bound is tested after rounding, the upper one before it: 0.004 would be
           // stored as 0 and is refused, 0.006 becomes 0.01 and passes, 100.004 is refused. NaN
           // would slip through both comparisons, hence the isfinite test.
           if (!std::isfinite(v) || Stored(v) < kMinFactor || v > kMaxFactor)
             throw CLI::ValidationError("FACTOR", "must be a number from 0.01 to 100");
           o->value = v;
         },
         "New factor (0.01 to 100, kept with two decimals)")
      ->type_name("");
  cmd->callback([o, &status] { status = o->value ? SetFactor(*o->value) : ShowFactor(); });
}

}  // namespace tessark_cli
