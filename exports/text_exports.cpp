// Words for people: what the error codes mean, and the library's messages
// in the language asked for.
#include "base/errors.h"
#include "base/string_table.h"
#include "platform/date_format.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

// Each result is a string literal, so the caller must not free it and it stays valid while the
// library is loaded. A code without a case gets the default text, so the result is never null.
const char* tskGetErrorText(int code) {
  switch (code) {
    case TSK_ERR_MEMORY: return "out of memory";
    case TSK_ERR_BAD_ARGUMENT: return "a bad argument (a null or empty pointer, an unknown directory or operation)";
    case TSK_ERR_BAD_STRING_ID: return "unknown display text id";
    case TSK_ERR_BAD_ANGLE: return "the angle is not 90, 180 or 270 degrees nor a multiple of 360";
    case TSK_ERR_PATH_TOO_LONG: return "the profile file name is longer than 260 characters";
    case TSK_ERR_FILE_IO: return "the file could not be opened, read or written, or its data are cut short";
    case TSK_ERR_NOT_JPEG: return "not a JPEG file";
    case TSK_ERR_IMAGE_TOO_LARGE: return "the image is too large to transform";
    case TSK_ERR_NOT_EXACT: return "the transform cannot be done exactly";
    case TSK_ERR_NO_CODEC: return "the JPEG codec (TurboJPEG) is not installed";
    default: return "unknown error";
  }
}

const char* tskGetTextLanguage(void) {
  return tsk::LanguageNamed(nullptr, tsk::MessagesLocaleName()) == tsk::TextLanguage::kTable ? "zh" : "en";
}

const char* tskGetMessageText(const char* message, const char* language) {
  // The messages locale is looked up only when language is null or empty. With "en", for example,
  // an empty string takes its place and the lookup is skipped.
  const tsk::TextLanguage l =
      tsk::LanguageNamed(language, language && *language ? std::string() : tsk::MessagesLocaleName());
  return tsk::TextIn(message, l);
}
