// Builds compiled time-zone files (the TZif format of the system's zone
// database): version 2 with 64-bit times, the version 1 block before it
// empty of transitions as `zic -b slim` writes it, or version 1 alone.
#ifndef TSK_BUILDER_ZONE_FILE_BUILDER_H
#define TSK_BUILDER_ZONE_FILE_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tsk::build {

// One kind of local time: offset east of UTC in seconds, daylight saving,
// abbreviation.
struct ZoneKind {
  int32_t offset = 0;
  bool dst = false;
  std::string name;
};

struct ZoneSpec {
  std::vector<ZoneKind> kinds;
  std::vector<std::pair<int64_t, uint8_t>> transitions;  // time, index into kinds
  std::string rule;                                      // the closing rule ("CET-1CEST,M3.5.0,M10.5.0/3")
  bool versionOne = false;
  uint32_t leapSeconds = 0;  // leap-second records to add (1972 on, one a second apart)
};

// The file's bytes.
std::string ZoneFileBytes(const ZoneSpec& spec);

}  // namespace tsk::build

#endif  // TSK_BUILDER_ZONE_FILE_BUILDER_H
