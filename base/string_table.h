// The module's string table: fixed texts and format strings, held as UTF-8
// (the 8-bit text of the process), reached through the module handle.
#ifndef TSK_BASE_STRING_TABLE_H
#define TSK_BASE_STRING_TABLE_H

#include "base/module.h"
#include "base/resource_ids.h"

// Copies the text of string id of module into buffer and terminates it.
// At most size - 1 bytes are copied; a text that does not fit is cut at the
// start of a UTF-8 sequence, never inside one. Returns the number of bytes
// copied, without the terminator. Returns 0, leaving buffer empty when
// size > 0, for a null module, an unknown id, a null buffer or size <= 0.
int LoadString(HINSTANCE module, unsigned id, char* buffer, int size);

#endif  // TSK_BASE_STRING_TABLE_H
