// The report as one self-contained HTML page: charts drawn as SVG here, the
// thumbnails as data URIs, and a small script that redraws the charts for
// the chosen camera and date range from per-file columns embedded in the
// page. The page loads nothing: its content security policy forbids every
// request, so opening it never touches the network.
#ifndef TESSARK_CLI_REPORT_PAGE_H
#define TESSARK_CLI_REPORT_PAGE_H

#include <string>
#include <vector>

#include "report_model.h"

namespace tessark_cli {

struct PageInfo {
  std::vector<std::string> inputs;  // what the report was made of
  std::string generated;            // when, as text
};

std::string ReportPage(const Report& report, const PageInfo& info);

// Text for HTML content and attribute values: markup characters escaped,
// and bytes that are not UTF-8 (file names, makes) replaced by U+FFFD.
std::string HtmlText(const std::string& text);

std::string Base64(const std::string& bytes);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_PAGE_H
