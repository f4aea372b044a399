// The programs the benchmark compares, each reading the same fields of one
// file: the I/O floor, tessark (typed queries, then with the display texts
// too) and, when they were found at build time, libexif and exiv2.
#ifndef TSK_BENCH_READERS_H
#define TSK_BENCH_READERS_H

#include <cstdint>
#include <string>
#include <vector>

namespace tsk::bench {

// What a reader found in one file. A field that the file lacks (or the
// reader could not read) has its has_ flag cleared.
struct Fields {
  bool opened = false;
  bool hasMake = false, hasModel = false, hasDate = false, hasFlash = false;
  std::string make, model;
  std::string date;  // "YYYY:MM:DD HH:MM:SS"
  int flash = 0;     // bit 0 of the Flash value: 1 when the flash fired
  // The five rationals as stored (32-bit patterns; ExposureTime is signed).
  enum { kAperture, kShutterSpeed, kFocalLength, kExposureTime, kFNumber, kRationals };
  bool hasRational[kRationals] = {};
  uint32_t num[kRationals] = {}, den[kRationals] = {};
  bool hasDimensions = false;
  uint32_t width = 0, height = 0;
  bool hasThumbnail = false;
  std::vector<std::string> texts;  // the eleven display texts, when read
};

// Reads one file. With out null the reader does its work but keeps nothing
// beyond a checksum, so that the timed passes measure only the library.
// Returns a number derived from what was read (folded into a sink).
using ReadFn = uint64_t (*)(const char* path, Fields* out);

struct Reader {
  const char* name;   // short name used on the command line
  const char* title;  // shown in the table
  ReadFn read;
  bool peer;          // compared against tessark
};

// All readers built into this program, the floor first.
const std::vector<Reader>& Readers();

uint64_t ReadFloor(const char* path, Fields* out);
// The floors that make exactly tessark's reads of each file, without and
// with its fstat and flock; RecordReadPlans records those reads first.
uint64_t ReadFloorSame(const char* path, Fields* out);
uint64_t ReadFloorSameLocked(const char* path, Fields* out);
void RecordReadPlans(const std::vector<std::string>& files);
// The recorded reads kept in a file, for runs that must not record them
// again (those counted by strace and callgrind).
bool SaveReadPlans(const std::vector<std::string>& files, const std::string& path);
bool LoadReadPlans(const std::vector<std::string>& files, const std::string& path);
// Bytes per file that tessark's recorded reads ask for.
double MeanReadBytes();
// Every typed query on an open tessark handle. The results go into out when
// it is given; the returned number depends on all of them either way.
uint64_t TypedQueries(void* handle, Fields* out);
uint64_t ReadTessarkTyped(const char* path, Fields* out);
uint64_t ReadTessarkTexts(const char* path, Fields* out);
// The typed queries and one output line per file, as a host prints it
// (formatted and written to /dev/null through stdio).
uint64_t ReadTessarkLine(const char* path, Fields* out);
#ifdef TSK_BENCH_HAVE_LIBEXIF
uint64_t ReadLibexif(const char* path, Fields* out);
#endif
#ifdef TSK_BENCH_HAVE_EXIV2
void QuietExiv2();
// Lets exiv2 read HEIF and the other ISO base media files (off by default).
void EnableExiv2Bmff();
uint64_t ReadExiv2(const char* path, Fields* out);
#endif

}  // namespace tsk::bench

#endif  // TSK_BENCH_READERS_H
