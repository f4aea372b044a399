/*
 * Keeps each fixed text under one id in two parallel constant tables, one per language, and copies
 * a text into the caller's buffer on request. Both forms of LoadString end in the one that takes a
 * language, which finds the text by id and cuts it to fit. TextIn goes the other way, from a
 * Chinese text back to its id and from there to the wanted language.
 */
#include "base/string_table.h"

#include <cstring>

using tsk::TextLanguage;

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

// The same ids in English.
constexpr StringEntry kEnglishStrings[] = {
    {IDS_SECONDS, " s"},
    {IDS_FOCAL_LENGTH, "%.1fmm"},
    {IDS_YES, "yes"},
    {IDS_NO, "no"},
    {IDS_APERTURE, "%.1f"},
    {IDS_FOCAL_35MM, "%.0fmm (equiv.)"},
    {IDS_EXPOSURE_BIAS, "%.1f EV"},
    {IDS_NOT_JPEG, "not a JPEG file"},
};

template <size_t N>
const char* FindIn(const StringEntry (&table)[N], unsigned id) {
  for (const StringEntry& e : table)
    if (e.id == id) return e.text;
  return nullptr;
}

// There is no fallback between the tables: an id missing from one gives null for that language, so
// a new id needs an entry in both.
const char* FindString(unsigned id, TextLanguage language = TextLanguage::kTable) {
  return language == TextLanguage::kEnglish ? FindIn(kEnglishStrings, id) : FindIn(kStrings, id);
}

// Whether a language or locale name ("zh", "zh_CN.UTF-8", "zh-Hans") is
// Chinese, the language of the table.
bool IsTableLanguage(const std::string& name) {
  // The third character must end the language part, so "zh-Hans" matches but "zho" does not.
  return name.size() >= 2 && (name[0] == 'z' || name[0] == 'Z') && (name[1] == 'h' || name[1] == 'H') &&
         (name.size() == 2 || name[2] == '_' || name[2] == '-' || name[2] == '.' || name[2] == '@');
}

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

int LoadString(HINSTANCE module, unsigned id, char* buffer, int size) {
  return LoadString(module, id, buffer, size, TextLanguage::kTable);
}

namespace tsk {

TextLanguage LanguageNamed(const char* name, const std::string& messagesLocale) {
  // A non-empty name decides alone: "fr" gives English even under a Chinese locale.
  if (name && *name) return IsTableLanguage(name) ? TextLanguage::kTable : TextLanguage::kEnglish;
  return IsTableLanguage(messagesLocale) ? TextLanguage::kTable : TextLanguage::kEnglish;
}

const char* TextIn(const char* text, TextLanguage language) {
  if (!text) return text;
  // Only the Chinese table is searched, so an English text comes back unchanged.
  for (const StringEntry& e : kStrings)
    if (std::strcmp(e.text, text) == 0) return FindString(e.id, language);
  return text;
}

}  // namespace tsk

int LoadString(HINSTANCE module, unsigned id, char* buffer, int size, TextLanguage language) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!module) return 0;
  const char* text = FindString(id, language);
  if (!text) return 0;
  size_t n = std::strlen(text);
  size_t room = static_cast<size_t>(size) - 1;
  // text[n] is the first byte left out. With size 6, room is 5 and falls inside the second
  // three-byte character of the JPEG message, so n drops to 3 and one whole character is kept.
  if (n > room) {
    n = room;
    // Back up to the lead byte of the sequence that would be cut.
    while (n > 0 && IsContinuationByte(text[n])) --n;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
