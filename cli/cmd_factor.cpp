// tessark factor: show or set the user-wide 35 mm conversion factor, and
// where the profile and the camera data file are.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct FactorOptions {
  std::optional<double> value;
};

// The factor as the profile holds it: two decimals.
double Stored(double factor) { return std::round(factor * 100.0) / 100.0; }

int ShowFactor() {
  int status = kExitOk;
  ClearError();
  const double factor = tskGetE35mmConvertFactor();
  std::printf("factor       %g\n", factor);

  ClearError();
  CString profile;
  if (tskGetTessarkProfileName(profile)) {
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

  char dir[NESK_MAX_PATH];
  if (NeskGetVarneoTempDir(dir)) {
    std::printf("camera data  %sCamera.dat\n", dir);
  } else {
    std::printf("camera data  -\n");
    PrintProblem("camera data", "the private temporary directory is not usable");
    status = kExitFailed;
  }
  return status;
}

int SetFactor(double value) {
  ClearError();
  tskSetE35mmConvertFactor(value);
  std::optional<Failure> f = ReportedFailure();
  // The setter gives no result: reading the factor back tells whether it
  // was stored.
  const double now = tskGetE35mmConvertFactor();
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
  std::printf("factor       %g\n", now);
  return kExitOk;
}

}  // namespace

void AddFactorCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<FactorOptions>();
  CLI::App* cmd = app.add_subcommand("factor", "Show or set the user-wide 35 mm conversion factor");
  cmd->footer(
      "The 35 mm equivalent focal length is the focal length times this factor,\n"
      "unless the camera data file names the camera with a factor of its own.\n"
      "The factor is kept with two decimals in the profile file.\n"
      "Examples:\n"
      "  tessark factor\n"
      "  tessark factor 4.8");
  cmd->add_option_function<double>(
         "FACTOR",
         [o](const double& v) {
           if (!std::isfinite(v) || Stored(v) <= 0)
             throw CLI::ValidationError("FACTOR", "must be a number of at least 0.01");
           o->value = v;
         },
         "New factor (a number above 0, kept with two decimals)")
      ->type_name("");
  cmd->callback([o, &status] { status = o->value ? SetFactor(*o->value) : ShowFactor(); });
}

}  // namespace tessark_cli
