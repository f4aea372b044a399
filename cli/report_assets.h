// The report page's style sheet and script, compiled in from
// report_page.css and report_page.js so that the host carries them.
#ifndef TESSARK_CLI_REPORT_ASSETS_H
#define TESSARK_CLI_REPORT_ASSETS_H

namespace tessark_cli {

extern const char kReportStyle[];
extern const char kReportScript[];

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_ASSETS_H
