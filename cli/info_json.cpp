#include "info_json.h"

#include "info_fields.h"
#include "json_writer.h"

namespace tessark_cli {

std::string JsonLine(const InfoRecord& r) {
  std::string line;
  line.reserve(2048);  // a whole line as most records make it, in one block
  JsonWriter w(line);
  w.BeginObject();
  if (r.error)
    VisitError(r.file, *r.error, w);
  else
    VisitInfo(r, w);
  w.EndObject();
  line += '\n';
  return line;
}

}  // namespace tessark_cli
