// The numbers of a report as one JSON object (`tessark report
// --json-summary`): totals, every chart's bins with their counts, the point
// sets, the thumbnail grid and the failures.
#ifndef TESSARK_CLI_REPORT_SUMMARY_H
#define TESSARK_CLI_REPORT_SUMMARY_H

#include "json_line.h"
#include "report_model.h"

namespace tessark_cli {

Json SummaryJson(const Report& report);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_SUMMARY_H
