// The module's string table: fixed texts and format strings, held as UTF-8
// (the 8-bit text of the process), reached through the module handle.
#ifndef TSK_BASE_STRING_TABLE_H
#define TSK_BASE_STRING_TABLE_H

#include <string>

#include "base/module.h"
#include "base/resource_ids.h"

// Copies the text of string id of module into buffer and terminates it.
// At most size - 1 bytes are copied; a text that does not fit is cut at the
// start of a UTF-8 sequence, never inside one. Returns the number of bytes
// copied, without the terminator. Returns 0, leaving buffer empty when
// size > 0, for a null module, an unknown id, a null buffer or size <= 0.
int LoadString(HINSTANCE module, unsigned id, char* buffer, int size);

// The languages of the texts. kTable is the module's own table (Chinese
// (Simplified)), the one LoadString loads and the 28 exports show; kEnglish
// holds the same texts with English words (" s", "yes", "no", "not a JPEG
// file"), the format strings unchanged.
namespace tsk {
enum class TextLanguage { kTable, kEnglish };
}  // namespace tsk

// LoadString in language.
int LoadString(HINSTANCE module, unsigned id, char* buffer, int size, tsk::TextLanguage language);

namespace tsk {

// The language a caller names: "zh" (any "zh_..." or "zh-...") is the
// table's, "en" and every language without a table English; null or "" is
// the language of the messages locale name (LC_MESSAGES as the process or
// its environment sets it), where a table exists, else English.
TextLanguage LanguageNamed(const char* name, const std::string& messagesLocale);

// When text is one of the table's texts (the message of a report), the same
// text in language; otherwise text itself.
const char* TextIn(const char* text, TextLanguage language);

}  // namespace tsk

#endif  // TSK_BASE_STRING_TABLE_H
