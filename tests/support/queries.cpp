/*
 * Builds a table of named calls on a handle and turns running it into lines of text that can be
 * compared. Build() wraps the exports in lambdas of one signature, and EveryQuery() keeps the
 * table that ReadingQueries(), QueryNamed() and Answers() work from. OpenAnswers() covers a whole
 * session: the open's report, the answers, the tags if wanted, then the end. TakeReport() reads
 * and clears the calling thread's record, so it has to run right after the call it describes.
 */
#include "support/queries.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

std::string Fraction(long long num, long long den) { return std::to_string(num) + "/" + std::to_string(den); }

// A null answer is allowed, for callers that want only the result.
void Set(std::string* answer, const std::string& value) {
  if (answer) *answer = value;
}

// Extracts with write to path, then answers with the file's size and digest.
int Extract(const std::string& path, std::string* answer, const std::function<int(const char*)>& write) {
  const int ok = write(path.c_str());
  std::vector<uint8_t> bytes;
  if (ok) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Removed even when write failed, so a partial file cannot leak into a later run. A failure
  // answers "0 1469598103934665603": no bytes, and the digest's starting value.
  std::remove(path.c_str());
  Set(answer, std::to_string(bytes.size()) + " " + std::to_string(Digest(bytes)));
  return ok;
}

// The code of the calling thread's last report, 0 for none, as text; the
// record is cleared.
std::string TakeReport() {
  NESK_ERR_INFO e;
  const int code = NeskGetLastErrInfo(&e) ? e.code : 0;
  NeskClearErrInfo();
  return std::to_string(code);
}

std::vector<Query> Build() {
  std::vector<Query> q = {
      {"date",
       [](void* h, const std::string&, std::string* a) {
         CTime t;
         const int ok = tskExifGetPictureTakenDate(h, t);
         Set(a, ok ? std::to_string(t.GetTime()) : "");
         return ok;
       }},
      {"flash",
       [](void* h, const std::string&, std::string* a) {
         int on = -1;
         const int ok = tskExifIsFlashOn(h, on);
         // A failed call answers -1 whatever it left in on.
         Set(a, std::to_string(ok ? on : -1));
         return ok;
       }},
  };
  using Name = int (*)(void*, CString&);
  const std::pair<const char*, Name> names[] = {{"make", tskExifGetManufacturerName},
                                                {"model", tskExifGetInputEquipmentModelName}};
  // Each row goes in just before the last one: date, flash becomes date, make, flash and then
  // date, make, model, flash. The init capture copies the function pointer, so the lambda doesn't
  // depend on this local array.
  for (const auto& [name, get] : names)
    q.insert(q.begin() + (q.size() - 1), {name, [get = get](void* h, const std::string&, std::string* a) {
                                            CString s;
                                            const int ok = get(h, s);
                                            Set(a, ok ? s.str() : "");
                                            return ok;
                                          }});
  using Rational = int (*)(void*, unsigned&, unsigned&);
  const std::pair<const char*, Rational> rationals[] = {{"aperture", tskExifGetAperture},
                                                        {"shutter", tskExifGetShutterSpeed},
                                                        {"focal", tskExifGetFocalLength},
                                                        {"fnumber", tskExifGetFNumber}};
  for (const auto& [name, get] : rationals)
    q.push_back({name, [get = get](void* h, const std::string&, std::string* a) {
                   unsigned n = 0, d = 0;
                   const int ok = get(h, n, d);
                   Set(a, ok ? Fraction(n, d) : "");
                   return ok;
                 }});
  q.push_back({"exposure", [](void* h, const std::string&, std::string* a) {
                 long n = 0, d = 0;
                 const int ok = tskExifGetExposureTime(h, n, d);
                 Set(a, ok ? Fraction(n, d) : "");
                 return ok;
               }});
  q.push_back({"dimensions", [](void* h, const std::string&, std::string* a) {
                 CSize s;
                 const int ok = tskExifGetValidImgDimension(h, s);
                 Set(a, ok ? Fraction(s.cx, s.cy) : "");
                 return ok;
               }});
  q.push_back({"35mm", [](void* h, const std::string&, std::string* a) {
                 double mm = 0;
                 int detected = -1;
                 const int ok = tskExifGetE35mmFocalLength(h, mm, detected);
                 char buf[64];
                 // 17 significant digits tell any two different doubles apart, so the smallest
                 // change in the value shows.
                 std::snprintf(buf, sizeof buf, "%.17g %d", mm, detected);
                 Set(a, ok ? buf : "");
                 return ok;
               }});
  // Runs one id past the last, so that the answer to an unknown id is compared too.
  for (unsigned id = EXIFSTR_DATE; id <= EXIFSTR_EXPOSURE_BIAS + 1; ++id)
    q.push_back({"text" + std::to_string(id), [id](void* h, const std::string&, std::string* a) {
                   // The text is answered even on failure; "unset" shows that the export left it
                   // alone.
                   CString text("unset");
                   const int ok = tskExifGetDataString(h, id, text);
                   Set(a, text.str());
                   return ok;
                 }});
  q.push_back({"has thumbnail", [](void* h, const std::string&, std::string*) { return tskExifHasDCFThumb(h); }});
  q.push_back({"thumbnail", [](void* h, const std::string& out, std::string* a) {
                 return Extract(out + ".thumb", a, [h](const char* p) { return tskExifGetDCFThumb(h, p); });
               }});
  q.push_back({"has clip", [](void* h, const std::string&, std::string*) { return tskExifHasAudio(h); }});
  q.push_back({"clip", [](void* h, const std::string& out, std::string* a) {
                 return Extract(out + ".clip", a, [h](const char* p) { return tskExifGetAudio(h, p); });
               }});
  // Kept last, so that Answers() has asked everything else before the handle is reloaded.
  q.push_back({"reload", [](void* h, const std::string&, std::string*) { return tskExifLoadData(h); }});
  return q;
}

}  // namespace

const std::vector<Query>& EveryQuery() {
  // Built on the first call and kept until exit, so references to its rows stay valid.
  static const std::vector<Query> queries = Build();
  return queries;
}

const std::vector<Query>& ReadingQueries() {
  static const std::vector<Query> queries = [] {
    std::vector<Query> q;
    // Rows are picked by name: a new row that writes files or reloads must be added to this
    // condition.
    for (const Query& e : EveryQuery())
      if (e.name != "thumbnail" && e.name != "clip" && e.name != "reload") q.push_back(e);
    return q;
  }();
  return queries;
}

const Query& QueryNamed(const std::string& name) {
  for (const Query& q : EveryQuery())
    if (q.name == name) return q;
  throw std::out_of_range("no query named " + name);
}

std::vector<std::string> Answers(void* handle, const std::string& output, bool reports) {
  std::vector<std::string> lines;
  NeskClearErrInfo();  // each line's report is its own query's
  for (const Query& q : EveryQuery()) {
    std::string answer;
    const int ok = q.run(handle, output, &answer);
    // Taken before the next query runs; taking it also clears the record for that query.
    const std::string report = TakeReport();
    // With reports a line reads "flash: 1 [0] 1", without them "flash: 1 1".
    lines.push_back(q.name + ": " + std::to_string(ok) + (reports ? " [" + report + "] " : " ") + answer);
  }
  return lines;
}

std::vector<std::string> EveryTag(void* handle) {
  std::vector<std::string> lines;
  // Probes 5 x 65536 tag numbers. The counter is wider than 16 bits because a 16-bit one would
  // wrap at 0xffff and never end the loop.
  for (int dir : {TSK_DIR_IFD0, TSK_DIR_IFD1, TSK_DIR_EXIF, TSK_DIR_GPS, TSK_DIR_INTEROP})
    for (unsigned tag = 0; tag <= 0xffff; ++tag) {
      size_t length = 0;
      // The first call passes no buffer and only learns the length, which sizes the buffer for the
      // second.
      if (tskExifGetTagBytes(handle, dir, tag, nullptr, 0, &length) != 1) continue;
      std::vector<uint8_t> bytes(length);
      tskExifGetTagBytes(handle, dir, tag, bytes.data(), bytes.size(), &length);
      lines.push_back("tag " + std::to_string(dir) + "/" + std::to_string(tag) + ": " + std::to_string(Digest(bytes)));
    }
  return lines;
}

std::vector<std::string> OpenAnswers(int opened, void* handle, const std::string& output, bool everyTag) {
  // Must come before any other call on the handle, or the open's own report could be replaced.
  std::vector<std::string> lines{"open: " + std::to_string(opened) + " [" + TakeReport() + "]"};
  // After a failed open the handle is neither queried nor ended.
  if (!opened) return lines;
  for (std::string& line : Answers(handle, output)) lines.push_back(std::move(line));
  if (everyTag)
    for (std::string& line : EveryTag(handle)) lines.push_back(std::move(line));
  // Nothing may use the handle after this.
  const int ended = tskExifGetDataEnd(handle);
  lines.push_back("end: " + std::to_string(ended) + " [" + TakeReport() + "]");
  return lines;
}

uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  // The byte is mixed in before the multiplication, so order counts. The product wraps modulo
  // 2^64, which is well defined for unsigned values.
  for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace tsk::test
