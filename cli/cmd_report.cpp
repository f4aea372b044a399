// tessark report: a self-contained HTML page of a photo folder (charts of
// focal lengths, apertures, exposure times, ISO, cameras, lenses and months,
// a thumbnail grid, the failures), or the same numbers as JSON.
#include <any>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "error_text.h"
#include "file_walk.h"
#include "info_record.h"
#include "json_line.h"
#include "ordered_run.h"
#include "oriented_thumbnail.h"
#include "output_stream.h"
#include "progress.h"
#include "report_model.h"
#include "report_page.h"
#include "name_list.h"
#include "report_record.h"
#include "report_summary.h"
#include "tessark/tessark.h"
#include "thumbnail_bytes.h"

namespace tessark_cli {
namespace {

struct ReportOptions {
  std::vector<std::string> inputs;
  NameListOptions list;
  std::string output;
  bool jsonSummary = false;
  size_t thumbnails = 200;
  unsigned jobs = 0;  // 0: one per processor
  bool quiet = false;
};

// Reads one walked item, on any thread. A file found in a directory that is
// no JPEG file is passed over, as `tessark info` passes it over.
FileResult ReadRecord(const WalkItem& item, bool quiet) {
  FileResult out;
  InfoRecord info;
  if (item.failure) {
    info.file = item.path;
    info.error = item.failure;
  } else {
    info = ReadInfo(item.path);
    info.file = item.path;
    if (PassOver(item, info.error)) {
      out.skipped = true;
      return out;
    }
  }
  out.failed = info.error || !info.warnings.empty();
  if (info.error && !quiet) out.err = FailureLine(info.file, *info.error);
  if (!quiet)
    for (const Failure& f : info.warnings) out.err += FailureLine(info.file, f);
  out.record = ToReportRecord(info);
  return out;
}

std::string UtcNow() {
  const time_t now = std::time(nullptr);
  struct tm fields;
  char text[32] = "";
  if (gmtime_r(&now, &fields)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &fields);
  return text;
}

int RunReport(const ReportOptions& o) {
  if (o.output.empty() && !o.jsonSummary) {
    std::fprintf(stderr, "tessark report: say where the page goes (-o report.html) or ask for --json-summary\n");
    return kExitUsage;
  }
  WalkOptions walkOptions;
  walkOptions.recursive = true;
  walkOptions.accounted = kImageExtensions;
  const size_t total = Progress::OnTerminal() ? CountItems(o.inputs, walkOptions) : 0;
  Progress progress(total);
  int status = kExitOk;
  ReportBuilder builder;
  FileWalk walk(o.inputs, walkOptions);
  RunOrdered(
      walk, o.jobs ? o.jobs : DefaultJobs(), [&o](const WalkItem& item) { return ReadRecord(item, o.quiet); },
      [&](const FileResult& r) {
        if (r.failed) status = kExitFailed;
        if (!r.skipped) {
          if (!r.err.empty()) progress.Hide();
          std::fwrite(r.err.data(), 1, r.err.size(), stderr);
          builder.Add(std::any_cast<ReportRecord>(r.record));
        }
        progress.Done();
      });
  progress.Finish();

  Report report = builder.Finish(o.thumbnails);
  // Thumbnails are at most 64 KiB each (they live in one APP1 segment), so
  // the grid alone could pass 15 MB of page: past a budget, tiles go without.
  size_t bytes = 0;
  for (size_t row : report.grid) {
    // A thumbnail is stored as the picture's pixels are; the photo's
    // Orientation goes with it, so the page shows it the way up the photo
    // is shown.
    std::string jpeg = report.rows[row].thumbnail
                           ? WithOrientation(ReadThumbnail(report.rows[row].file), report.rows[row].orientation)
                           : std::string();
    if (bytes + jpeg.size() > kThumbnailBudget) jpeg.clear();
    bytes += jpeg.size();
    report.gridThumbnails.push_back(std::move(jpeg));
  }

  if (!o.output.empty()) {
    // Written as the library writes its outputs: whole or not at all, and
    // never over a directory, FIFO, device or write-protected file.
    const std::string page = ReportPage(report, PageInfo{o.inputs, UtcNow()});
    const std::string reason = WriteOutput(o.output, page.data(), page.size());
    if (!reason.empty()) {
      PrintFailure(o.output, Failure{TSK_ERR_FILE_IO, "the report was not written: " + reason});
      return kExitFailed;
    }
  }
  if (o.jsonSummary) {
    std::string text = SummaryJson(report).dump(2, ' ', false, Json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return status;
}

}  // namespace

void AddReportCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<ReportOptions>();
  CLI::App* cmd = app.add_subcommand("report", "Make an HTML page of charts and thumbnails of photo folders");
  cmd->footer(
      "Directories are walked recursively for image files (JPEG, HEIF, TIFF and raw,\n"
      "PNG, WebP; judged by content, a file named as one always accounted for). The\n"
      "page holds everything it shows and loads nothing: histograms of 35 mm focal\n"
      "length, f-number, exposure time, ISO and exposure bias; photos per camera,\n"
      "lens and month; focal length against exposure time; GPS positions; a grid of\n"
      "thumbnails; the files that failed. Camera and date filters work in the page.\n"
      "Examples:\n"
      "  tessark report ~/Pictures -o pictures.html\n"
      "  tessark report ~/Pictures --json-summary > summary.json");
  cmd->add_option("DIR", o->inputs, "Directories and image files")->type_name("");
  AddNameListOptions(cmd, o->list);
  cmd->add_option("-o,--output", o->output, "The HTML file to write ('-': standard output)")->type_name("FILE");
  cmd->add_flag("--json-summary", o->jsonSummary, "Print the numbers of the charts (bins and counts) as JSON");
  cmd->add_option("--thumbnails", o->thumbnails, "Most thumbnails in the grid")
      ->type_name("N")
      ->default_val(200)
      ->check(CLI::Range(0, 1000));
  cmd->add_option("-j,--jobs", o->jobs, "Files read at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  cmd->add_flag("-q,--quiet", o->quiet, "No failure lines on standard error (the page and the exit status still tell)");
  cmd->callback([o, &status] {
    status = TakeListedNames("report", o->list, o->inputs);
    if (status == kExitOk) status = RunReport(*o);
  });
}

}  // namespace tessark_cli
