// tessark info: the metadata of JPEG files, as a table for people, or as
// JSON Lines or CSV for programs.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "csv_writer.h"
#include "file_walk.h"
#include "info_fields.h"
#include "info_json.h"
#include "info_record.h"
#include "info_table.h"
#include "json_writer.h"
#include "name_list.h"
#include "open_failure.h"
#include "ordered_run.h"
#include "progress.h"
#include "stream_input.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

// Sets up the info subcommand and runs it: RunInfo walks the inputs and RunOrdered hands each item
// to InfoFor, which reads the file and formats it. InfoFor writes to no stream; it returns
// finished text in a FileResult, so the second callback of RunOrdered can write the streams, keep
// the exit status and move the progress display. Names from a list are added to the inputs before
// the run, and a status other than kExitOk from that step keeps the run from starting.
enum class Format { kTable, kJson, kCsv };

struct InfoOptions {
  bool json = false;
  bool csv = false;
  bool recursive = false;
  bool quiet = false;
  std::vector<std::string> extensions;
  unsigned jobs = 0;  // 0: one per processor
  std::vector<std::string> inputs;
  NameListOptions list;

  // JSON is tested first, but the order decides nothing on the command line, where --json and
  // --csv exclude each other. With neither flag the result is the table.
  Format format() const { return json ? Format::kJson : csv ? Format::kCsv : Format::kTable; }
};

// Reads one walked item. A file found in a directory that is no JPEG file
// is skipped; a named one is reported.
FileResult InfoFor(const WalkItem& item, const InfoOptions& o) {
  FileResult out;
  InfoRecord r;
  // What the walk could not reach is turned into a failed record without trying to read it.
  if (item.failure) {
    r.file = item.path;
    r.error = item.failure;
  } else {
    std::string path = item.path;
    std::string why;
    // Only a named input may be a stream; a path met in a directory goes straight to ReadInfo. The
    // read uses the copy in path, while the record gets item.path in every branch, so the output
    // shows the input's name as the walk gave it.
    if (!item.fromDirectory && IsStreamInput(path) && !SpoolStream(path, why)) {
      r.file = item.path;
      r.error = Failure{TSK_ERR_FILE_IO, why};
    } else {
      // The table speaks its own words: the library's texts are for JSON and CSV.
      r = ReadInfo(path, o.format() != Format::kTable);
      r.file = item.path;
      // This must come before failed is set: a skipped item returns with failed false and no text,
      // and so leaves the exit status alone.
      if (PassOver(item, r.error)) {
        out.skipped = true;
        return out;
      }
    }
  }
  // Warnings alone make the file count as failed, although its metadata is still printed below.
  out.failed = r.error || !r.warnings.empty();
  // Quiet drops only the lines for standard error; failed is already set, so the exit status is
  // the same.
  if (!o.quiet) {
    if (r.error) out.err = FailureLine(r.file, *r.error);
    for (const Failure& f : r.warnings) out.err += FailureLine(r.file, f);
  }
  // JsonLine takes failed and good records alike, since the record carries its error. CSV and the
  // table have a function for each case.
  switch (o.format()) {
    case Format::kJson: out.out = JsonLine(r); break;
    case Format::kCsv: out.out = r.error ? CsvErrorRow(r.file, *r.error) : CsvRow(r); break;
    case Format::kTable: out.out = r.error ? InfoErrorTable(r.file, *r.error) : InfoTable(r); break;
  }
  return out;
}

int RunInfo(const InfoOptions& o) {
  const bool stdoutTerminal = ::isatty(STDOUT_FILENO) == 1;
  WalkOptions walkOptions;
  walkOptions.recursive = o.recursive;
  walkOptions.extensions = o.extensions;
  walkOptions.accounted = kImageExtensions;
  // Counting takes a walk of its own; only a run that may show progress
  // needs the total.
  const size_t total = Progress::OnTerminal() ? CountItems(o.inputs, walkOptions) : 0;
  Progress progress(total);

  if (o.format() == Format::kCsv) {
    const std::string header = CsvHeader();
    // Written before the walk starts, so a run that finds no files still gives a valid table with
    // its header.
    std::fwrite(header.data(), 1, header.size(), stdout);
  }
  int status = kExitOk;
  bool first = true;
  FileWalk walk(o.inputs, walkOptions);
  RunOrdered(
      walk, o.jobs ? o.jobs : DefaultJobs(), [&o](const WalkItem& item) { return InfoFor(item, o); },
      [&](const FileResult& r) {
        // The status only moves from kExitOk to kExitFailed; a later good file does not set it
        // back.
        if (r.failed) status = kExitFailed;
        if (!r.skipped) {
          // Nothing else may write into the progress line's place on the terminal.
          if (stdoutTerminal || !r.err.empty()) progress.Hide();
          std::fwrite(r.err.data(), 1, r.err.size(), stderr);
          // The blank line goes before a table, not after it, so three tables get two blank lines
          // and none at the end. Skipped items never clear first, so they leave no gap at the top.
          if (o.format() == Format::kTable && !r.out.empty() && !first) std::fputc('\n', stdout);
          if (!r.out.empty()) first = false;
          std::fwrite(r.out.data(), 1, r.out.size(), stdout);
          // Pushes the text out of stdio's buffer before the progress display is touched again;
          // otherwise the two could reach the terminal in the wrong order.
          if (progress.enabled() && stdoutTerminal) std::fflush(stdout);
        }
        // Skipped items are counted too, because the total came from a walk with the same options.
        progress.Done();
      });
  progress.Finish();
  return status;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& status) {
  // CLI11 keeps references to these members and runs the callback after this function has
  // returned; the callback's copy of the pointer keeps the options alive until then. The caller's
  // status must live as long.
  auto o = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand("info", "Show the Exif metadata of image files");
  cmd->footer(
      "Reads JPEG, HEIF (HEIC, HEIF, AVIF), TIFF and the raw files built on it (DNG,\n"
      "NEF, CR2, ARW, PEF, ORF, RW2, ...), PNG and WebP, each told by its content.\n"
      "FILE - reads one image from standard input. Directories stand for the image\n"
      "files in them (judged by content, or by name with --ext), in sorted order; a\n"
      "file named as an image that is empty, cut short or no image gives its error.\n"
      "A file that fails is reported on standard error and the run goes on.\n"
      "Examples:\n"
      "  tessark info photo.jpg\n"
      "  cat photo.jpg | tessark info -\n"
      "  tessark info --json -r ~/Pictures > metadata.jsonl\n"
      "  tessark info --csv -r --ext jpg,jpeg DCIM > metadata.csv\n"
      "  find DCIM -newer last-run -print0 | tessark info --json --files-from - -0");
  CLI::Option* json = cmd->add_flag("--json", o->json, "One JSON object per file, one per line (JSON Lines)");
  CLI::Option* csv = cmd->add_flag("--csv", o->csv, "A CSV table: a header line, then one line per file");
  json->excludes(csv);
  cmd->add_flag("-r,--recursive", o->recursive, "Walk directories recursively");
  cmd->add_option("--ext", o->extensions, "In directories, take only files with these extensions (any case)")
      ->delimiter(',')
      ->expected(1)  // one list per --ext (the names after it are files), any number of --ext
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->type_name("EXT,...")
      ->transform([](std::string e) {
        // One leading dot goes and the rest is lowered, so ".JPG,jpeg" is split at the comma and
        // becomes "jpg" and "jpeg".
        if (!e.empty() && e[0] == '.') e.erase(0, 1);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char may hold.
        for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return e;
      });
  cmd->add_option("-j,--jobs", o->jobs, "Files read at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  cmd->add_flag("-q,--quiet", o->quiet, "No failure lines on standard error (the exit status still tells)");
  AddNameListOptions(cmd, o->list);
  cmd->add_option("FILE", o->inputs, "Image files and directories; - for standard input")->type_name("");
  cmd->callback([o, &status] {
    status = TakeListedNames("info", o->list, o->inputs);
    if (status == kExitOk) status = RunInfo(*o);
  });
}

}  // namespace tessark_cli
