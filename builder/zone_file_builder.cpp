/*
 * Turns a ZoneSpec into TZif bytes held in a string. ZoneFileBytes first joins the abbreviations
 * into one NUL-separated table, then writes pairs of header and data block. Version one takes a
 * single pair with 32-bit times; otherwise a 32-bit pair without transitions comes first, then a
 * 64-bit pair and the closing rule between newlines. The counts PutHeader writes must match what
 * the block lambda appends, since readers find the later parts by them.
 */
#include "builder/zone_file_builder.h"

namespace tsk::build {
namespace {

void Put32(std::string* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>(v >> shift));
}

void PutHeader(std::string* out, char version, const ZoneSpec& z, uint32_t times, uint32_t chars) {
  out->append("TZif");
  out->push_back(version);
  out->append(15, '\0');
  const uint32_t kinds = static_cast<uint32_t>(z.kinds.size());
  for (uint32_t n : {kinds, kinds, z.leapSeconds, times, kinds, chars}) Put32(out, n);
}

}  // namespace

std::string ZoneFileBytes(const ZoneSpec& z) {
  std::string names;
  std::vector<uint8_t> nameAt;
  for (const ZoneKind& k : z.kinds) {
    // Where this name will start in the table: CET and then CEST get 0 and 4.
    nameAt.push_back(static_cast<uint8_t>(names.size()));
    names.append(k.name).push_back('\0');
  }
  auto block = [&](std::string* out, int timeSize, bool withTransitions) {
    if (withTransitions) {
      for (const auto& tr : z.transitions) {
        // The high half goes first, giving one big-endian 64-bit value; -1 becomes eight 0xFF
        // bytes.
        if (timeSize == 8) Put32(out, static_cast<uint32_t>(static_cast<uint64_t>(tr.first) >> 32));
        Put32(out, static_cast<uint32_t>(tr.first));
      }
      for (const auto& tr : z.transitions) out->push_back(static_cast<char>(tr.second));
    }
    for (size_t i = 0; i < z.kinds.size(); ++i) {
      Put32(out, static_cast<uint32_t>(z.kinds[i].offset));
      out->push_back(z.kinds[i].dst ? 1 : 0);
      out->push_back(static_cast<char>(nameAt[i]));
    }
    out->append(names);
    for (uint32_t i = 0; i < z.leapSeconds; ++i) {
      if (timeSize == 8) Put32(out, 0);
      Put32(out, 78796800 + i);
      Put32(out, i + 1);
    }
    out->append(2 * z.kinds.size(), '\0');  // standard/wall and UT/local indicators
  };
  const uint32_t times = static_cast<uint32_t>(z.transitions.size());
  const uint32_t chars = static_cast<uint32_t>(names.size());
  std::string out;
  if (z.versionOne) {
    PutHeader(&out, '\0', z, times, chars);
    block(&out, 4, true);
    return out;
  }
  PutHeader(&out, '2', z, 0, chars);
  block(&out, 4, false);
  PutHeader(&out, '2', z, times, chars);
  block(&out, 8, true);
  out.append("\n").append(z.rule).append("\n");
  return out;
}

}  // namespace tsk::build
