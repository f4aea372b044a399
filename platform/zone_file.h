// What a compiled time-zone file (the TZif format of the system's zone
// database) says of when a zone's offset changes.
//
// The C library answers a local-time question under a lock of its own, so
// threads converting many dates queue on it. The file tells where each
// stretch of one offset begins and ends; a caller that has checked the C
// library's answer against the file at a time of the stretch can answer
// the rest of the stretch by arithmetic (platform/localtime.cpp).
//
// The parser works on bytes only, so it is tested on bytes built in code;
// Env::ReadZoneFile fetches them.
#ifndef TSK_PLATFORM_ZONE_FILE_H
#define TSK_PLATFORM_ZONE_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tsk {

// One kind of local time of a zone: its offset east of UTC in seconds,
// whether it is daylight-saving time, and its abbreviation ("CEST").
struct ZoneType {
  int32_t offset = 0;
  bool dst = false;
  std::string name;
};

bool operator==(const ZoneType& a, const ZoneType& b);

struct ZoneFileRules {
  std::vector<int64_t> transitions;  // ascending: where a new type begins
  std::vector<uint8_t> typeAt;       // the type from transitions[i] on
  std::vector<ZoneType> types;
  int typeBefore = 0;  // the type before the first transition (or throughout)
  // Past the last transition the type stays as it is: the file's closing
  // rule names no daylight-saving time, or there is none.
  bool steadyAfterLast = false;
};

// Reads a zone file of any version (the 64-bit times of version 2 and on).
// Returns false, *out unspecified, for bytes that are not a well-formed zone
// file, and for a file that counts leap seconds (its clock is not the
// arithmetic one).
bool ParseZoneFile(const uint8_t* data, size_t size, ZoneFileRules* out);

// The stretch [*from, *to) that holds t and has one type throughout, as
// long as the rules make it (neighbouring stretches of the same type are
// joined; the ends may be INT64_MIN and INT64_MAX). Returns false when the
// rules cannot say: past the last transition of a zone whose closing rule
// changes the offset every year.
bool SteadyStretchAt(const ZoneFileRules& rules, int64_t t, int64_t* from, int64_t* to, const ZoneType** type);

}  // namespace tsk

#endif  // TSK_PLATFORM_ZONE_FILE_H
