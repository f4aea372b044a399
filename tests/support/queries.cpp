#include "support/queries.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tessark/tessark.h"

namespace tsk::test {
namespace {

std::string Fraction(long long num, long long den) { return std::to_string(num) + "/" + std::to_string(den); }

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
  std::remove(path.c_str());
  Set(answer, std::to_string(bytes.size()) + " " + std::to_string(Digest(bytes)));
  return ok;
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
         Set(a, std::to_string(ok ? on : -1));
         return ok;
       }},
  };
  using Name = int (*)(void*, CString&);
  const std::pair<const char*, Name> names[] = {{"make", tskExifGetManufacturerName},
                                                {"model", tskExifGetInputEquipmentModelName}};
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
                 std::snprintf(buf, sizeof buf, "%.17g %d", mm, detected);
                 Set(a, ok ? buf : "");
                 return ok;
               }});
  for (unsigned id = EXIFSTR_DATE; id <= EXIFSTR_EXPOSURE_BIAS + 1; ++id)
    q.push_back({"text" + std::to_string(id), [id](void* h, const std::string&, std::string* a) {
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
  q.push_back({"reload", [](void* h, const std::string&, std::string*) { return tskExifLoadData(h); }});
  return q;
}

}  // namespace

const std::vector<Query>& EveryQuery() {
  static const std::vector<Query> queries = Build();
  return queries;
}

const std::vector<Query>& ReadingQueries() {
  static const std::vector<Query> queries = [] {
    std::vector<Query> q;
    for (const Query& e : EveryQuery())
      if (e.name != "thumbnail" && e.name != "clip" && e.name != "reload") q.push_back(e);
    return q;
  }();
  return queries;
}

uint64_t Digest(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace tsk::test
