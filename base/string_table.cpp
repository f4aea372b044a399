/*
 * Looks up a fixed text by id with a linear scan and copies it, cut to fit, into the caller's
 * buffer.
 */
#include "base/string_table.h"

#include <cstring>

namespace {

struct StringEntry {
  unsigned id;
  const char* text;
};

// One language block, Chinese (Simplified).
constexpr StringEntry kStrings[] = {
    {IDS_SECONDS, " 秒"},
    {IDS_FOCAL_LENGTH, "%.1fmm"},
    {IDS_YES, "是"},
    {IDS_NO, "否"},
    {IDS_APERTURE, "%.1f"},
    {IDS_FOCAL_35MM, "%.0fmm (equiv.)"},
    {IDS_EXPOSURE_BIAS, "%.1f EV"},
    {IDS_NOT_JPEG, "不是 JPEG 文件格式。"},
};

const char* FindString(unsigned id) {
  for (const StringEntry& e : kStrings)
    if (e.id == id) return e.text;
  return nullptr;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

int LoadString(HINSTANCE module, unsigned id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!module) return 0;
  const char* text = FindString(id);
  if (!text) return 0;
  size_t n = std::strlen(text);
  size_t room = static_cast<size_t>(size) - 1;
  // For " 秒" (1 + 3 bytes) and size 4, room is 3; text[3] and text[2] are continuation bytes, so n
  // drops to 1 and just the space is copied.
  if (n > room) {
    n = room;
    // Back up to the lead byte of the sequence that would be cut.
    while (n > 0 && IsContinuationByte(text[n])) --n;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
