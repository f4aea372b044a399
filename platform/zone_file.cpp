// The compiled zone file: a header, a block of 32-bit times, and from
// version 2 on a second header, the same block with 64-bit times and a
// closing rule for the times after the last transition ("\nCET-1CEST,M3.5.0,
// M10.5.0/3\n"). Every count is checked against the bytes there are.
#include "platform/zone_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tsk {
namespace {

constexpr size_t kHeader = 44;

uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
int64_t Be64(const uint8_t* p) { return int64_t(uint64_t(Be32(p)) << 32 | Be32(p + 4)); }

struct Counts {
  uint32_t isut, isstd, leap, time, type, chars;
};

bool ReadHeader(const uint8_t* p, size_t avail, Counts* c, char* version) {
  if (avail < kHeader || std::memcmp(p, "TZif", 4) != 0) return false;
  *version = static_cast<char>(p[4]);
  c->isut = Be32(p + 20);
  c->isstd = Be32(p + 24);
  c->leap = Be32(p + 28);
  c->time = Be32(p + 32);
  c->type = Be32(p + 36);
  c->chars = Be32(p + 40);
  // A type index is one byte; no real zone has more than a few thousand
  // transitions, so these bounds keep every size product far from overflow.
  return c->type >= 1 && c->type <= 256 && c->chars >= 1 && c->chars <= 65536 && c->time <= (1u << 20) &&
         c->leap <= (1u << 20) && c->isut <= c->type && c->isstd <= c->type;
}

// The size of a data block whose times take timeSize bytes.
size_t BlockSize(const Counts& c, size_t timeSize) {
  return size_t(c.time) * timeSize + c.time + size_t(c.type) * 6 + c.chars + size_t(c.leap) * (timeSize + 4) +
         c.isstd + c.isut;
}

bool ReadBlock(const uint8_t* p, const Counts& c, size_t timeSize, ZoneFileRules* out) {
  out->transitions.resize(c.time);
  out->typeAt.resize(c.time);
  out->types.assign(c.type, ZoneType());
  for (uint32_t i = 0; i < c.time; ++i) {
    const uint8_t* at = p + size_t(i) * timeSize;
    out->transitions[i] = timeSize == 8 ? Be64(at) : int64_t(int32_t(Be32(at)));
    if (i > 0 && out->transitions[i] <= out->transitions[i - 1]) return false;
  }
  p += size_t(c.time) * timeSize;
  for (uint32_t i = 0; i < c.time; ++i) {
    if (p[i] >= c.type) return false;
    out->typeAt[i] = p[i];
  }
  p += c.time;
  const uint8_t* chars = p + size_t(c.type) * 6;
  if (chars[c.chars - 1] != '\0') return false;  // every name ends inside the block
  for (uint32_t i = 0; i < c.type; ++i, p += 6) {
    const int32_t offset = int32_t(Be32(p));
    // Offsets beyond a day either way are no zone's (and would overflow
    // the sign change a clock reading makes of them).
    if (offset < -93599 || offset > 93599 || p[4] > 1 || p[5] >= c.chars) return false;
    out->types[i].offset = offset;
    out->types[i].dst = p[4] == 1;
    out->types[i].name.assign(reinterpret_cast<const char*>(chars + p[5]));
  }
  // As the C library does: before the first transition, the first type
  // that is not daylight-saving time (the first type when all are).
  out->typeBefore = 0;
  for (uint32_t i = 0; i < c.type; ++i)
    if (!out->types[i].dst) {
      out->typeBefore = static_cast<int>(i);
      break;
    }
  return true;
}

// "[+-]hh[:mm[:ss]]" of a closing rule: seconds west of UTC.
bool RuleOffset(const char*& s, const char* end, int64_t* west) {
  int sign = 1;
  if (s < end && (*s == '+' || *s == '-')) sign = *s++ == '-' ? -1 : 1;
  int64_t total = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (s == end || *s != ':') break;
      ++s;
    }
    int64_t n = 0;
    int digits = 0;
    while (s < end && *s >= '0' && *s <= '9' && digits < 3) n = n * 10 + (*s++ - '0'), ++digits;
    if (digits == 0) return false;
    total += n * (part == 0 ? 3600 : part == 1 ? 60 : 1);
  }
  *west = sign * total;
  return true;
}

// Whether the closing rule keeps the type of the last transition for good:
// a name and an offset alone ("UTC0", "<+0530>-5:30", "JST-9"), matching
// that type. An empty rule leaves the last type standing too.
bool RuleIsSteady(const char* s, const char* end, const ZoneFileRules& rules) {
  if (s == end) return true;
  const ZoneType& last = rules.types[rules.transitions.empty() ? rules.typeBefore : rules.typeAt.back()];
  const char* nameBegin;
  const char* nameEnd;
  if (*s == '<') {
    nameBegin = ++s;
    while (s < end && *s != '>') ++s;
    if (s == end) return false;
    nameEnd = s++;
  } else {
    nameBegin = s;
    while (s < end && ((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'))) ++s;
    nameEnd = s;
  }
  int64_t west;
  if (nameEnd == nameBegin || !RuleOffset(s, end, &west) || s != end) return false;
  return !last.dst && -west == last.offset && last.name == std::string(nameBegin, nameEnd);
}

}  // namespace

bool operator==(const ZoneType& a, const ZoneType& b) {
  return a.offset == b.offset && a.dst == b.dst && a.name == b.name;
}

bool ParseZoneFile(const uint8_t* data, size_t size, ZoneFileRules* out) {
  Counts c;
  char version;
  if (!ReadHeader(data, size, &c, &version)) return false;
  size_t block = BlockSize(c, 4);
  if (size - kHeader < block) return false;
  if (version == '\0') {
    if (c.leap != 0 || !ReadBlock(data + kHeader, c, 4, out)) return false;
    out->steadyAfterLast = true;  // no closing rule: the last type stands
    return true;
  }
  const uint8_t* second = data + kHeader + block;
  size_t left = size - kHeader - block;
  if (!ReadHeader(second, left, &c, &version)) return false;
  left -= kHeader;
  block = BlockSize(c, 8);
  if (left < block || c.leap != 0 || !ReadBlock(second + kHeader, c, 8, out)) return false;
  // The closing rule stands between two newlines after the block.
  const char* rule = reinterpret_cast<const char*>(second + kHeader + block);
  left -= block;
  if (left < 2 || rule[0] != '\n') return false;
  const char* ruleEnd = static_cast<const char*>(std::memchr(rule + 1, '\n', left - 1));
  if (!ruleEnd) return false;
  out->steadyAfterLast = RuleIsSteady(rule + 1, ruleEnd, *out);
  return true;
}

bool SteadyStretchAt(const ZoneFileRules& rules, int64_t t, int64_t* from, int64_t* to, const ZoneType** type) {
  const std::vector<int64_t>& at = rules.transitions;
  const size_t n = at.size();
  // The stretch t falls in: index i runs from at[i - 1] to at[i] (index 0
  // before the first transition, index n after the last).
  const size_t i = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), t) - at.begin());
  auto typeOf = [&](size_t k) -> const ZoneType& {
    return rules.types[k == 0 ? rules.typeBefore : rules.typeAt[k - 1]];
  };
  const ZoneType& here = typeOf(i);
  if (i == n && !rules.steadyAfterLast) return false;
  size_t first = i, last = i;
  while (first > 0 && typeOf(first - 1) == here) --first;
  while (last < n && typeOf(last + 1) == here) ++last;
  if (last == n && !rules.steadyAfterLast) return false;  // joined into the stretch of changing rules
  *from = first == 0 ? INT64_MIN : at[first - 1];
  *to = last == n ? INT64_MAX : at[last];
  *type = &here;
  return true;
}

}  // namespace tsk
