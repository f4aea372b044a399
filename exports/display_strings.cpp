// tskExifGetDataString: ready-made texts for the fields of a loaded handle.
//
// Numbers are formatted in the "C" locale whatever the host set with
// setlocale, so that a text never depends on LC_NUMERIC ("f/2.8", not
// "f/2,8"); the date and time follow the user's locale through ICU.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/module.h"
#include "base/status.h"
#include "base/string_table.h"
#include "exif/field_readers.h"
#include "exports/handle.h"
#include "focal/focal_35mm.h"
#include "platform/c_locale.h"
#include "platform/date_format.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace {

// The language of the texts this thread is making: the table's for
// tskExifGetDataString, the one asked for while tskExifGetDataText runs.
thread_local tsk::TextLanguage t_language = tsk::TextLanguage::kTable;

// Loads a string of the module into the process-wide text buffer.
const char* LoadText(unsigned id) {
  LoadString(g_hInstance, id, g_szText, sizeof g_szText, t_language);
  return g_szText;
}

// out = format with value in place of its one "%.Nf" (or "%f"), as printf
// makes it in the C locale; "%%" stands for '%'. The number comes from
// std::to_chars, which ignores the locale and rounds exactly as printf does
// (inf, -inf, nan and -nan included). A format of any other shape (the
// string table holds none) goes to the C library under the C locale.
void FormatNumber(CString& out, const char* format, double value) {
  char text[512];  // the longest double in fixed notation with its text
  size_t n = 0;
  bool converted = false;
  for (const char* p = format; *p; ++p) {
    if (n >= sizeof text - 1) {
      converted = false;
      break;
    }
    if (*p != '%') {
      text[n++] = *p;
      continue;
    }
    if (p[1] == '%') {
      text[n++] = '%';
      ++p;
      continue;
    }
    if (converted) {
      converted = false;
      break;
    }
    const char* q = p + 1;
    int precision = 6;
    if (*q == '.') {
      precision = 0;
      for (++q; *q >= '0' && *q <= '9' && precision < 100; ++q) precision = precision * 10 + (*q - '0');
    }
    if (*q != 'f') break;
    const auto res = std::to_chars(text + n, text + sizeof text, value, std::chars_format::fixed, precision);
    if (res.ec != std::errc()) break;
    n = static_cast<size_t>(res.ptr - text);
    converted = true;
    p = q;
  }
  if (converted) {
    out = CString(text, n);
    return;
  }
  tsk::CLocaleScope cLocale;
  out.Format(format, value);
}

// Whether a reader succeeded. Its failure is reported here, also when the
// text goes on without the field (the flash counted as off, the other field
// of a pair taken instead): every failure on the way makes its report.
bool Succeeded(const tsk::Status& s) { return tsk::Report(s) != 0; }

// A field's value read at its stored type (tsk::ReadRational): an unsigned
// RATIONAL is never divided as signed numbers, an SRATIONAL always is. A
// pair of no numeric type keeps the field's own reading: signed for the
// exposure time, the exposure bias and the shutter speed (an APEX value:
// exposures longer than a second have a negative one, -1 is 2 s).
struct Field {
  uint32_t num = 0, den = 0;
  tsk::PairSign sign = tsk::PairSign::kUntyped;
};

bool ReadField(CExifImage& file, uint16_t tag, Field& f) {
  return Succeeded(tsk::ReadRational(file, tag, f.num, f.den, nullptr, &f.sign));
}

double Quotient(const Field& f) { return tsk::PairQuotient(f.num, f.den, f.sign, false); }
double SignedQuotient(const Field& f) { return tsk::PairQuotient(f.num, f.den, f.sign, true); }
double ShutterSpeedApex(const Field& f) { return SignedQuotient(f); }

BOOL DateOrTimeText(CExifImage& file, unsigned id, CString& out) {
  CTime taken;
  struct tm fields = {};
  if (!Succeeded(tsk::ReadDateTaken(file, taken, &fields))) return 0;
  // A formatter failure gives an empty text.
  if (t_language == tsk::TextLanguage::kEnglish)
    out = CString(id == EXIFSTR_DATE ? tsk::FormatEnglishLongDate(fields) : tsk::FormatEnglishShortTime(fields));
  else
    out = CString(id == EXIFSTR_DATE ? tsk::FormatLongDate(fields) : tsk::FormatShortTime(fields));
  return 1;
}

BOOL FlashText(CExifImage& file, CString& out) {
  int on = 0;
  if (!Succeeded(tsk::ReadFlashOn(file, on))) on = 0;  // no Flash tag counts as off
  out = LoadText(on ? IDS_YES : IDS_NO);
  return 1;
}

BOOL ShutterSpeedText(CExifImage& file, CString& out) {
  Field f;
  if (!ReadField(file, tsk::kTagShutterSpeedValue, f) || f.den == 0) return 0;
  FormatNumber(out, "%.1f ", ShutterSpeedApex(f));
  return 1;
}

// A rational formatted with a format string of the module. The denominator
// is not tested: zero shows the quotient as inf or nan.
BOOL RationalText(CExifImage& file, uint16_t tag, unsigned formatId, CString& out) {
  Field f;
  if (!ReadField(file, tag, f)) return 0;
  FormatNumber(out, LoadText(formatId), Quotient(f));
  return 1;
}

BOOL Focal35mmText(CExifImage& file, CString& out) {
  tsk::Focal35mmLength length;
  if (!Succeeded(tsk::Focal35mm(file, &length))) return 0;
  Succeeded(length.camera);  // the length stands with the failures passed over
  Succeeded(length.factor);
  FormatNumber(out, LoadText(IDS_FOCAL_35MM), length.millimetres);
  if (!length.detected) out += "*";  // the user-wide factor, not the camera's own
  return 1;
}

BOOL DimensionText(CExifImage& file, CString& out) {
  CSize size;
  if (!Succeeded(tsk::ReadDimensions(file, size))) return 0;
  // std::to_string of an integer is std::to_chars: no locale, no printf.
  out = CString(std::to_string(size.cx) + " x " + std::to_string(size.cy));
  return 1;
}

BOOL ExposureTimeText(CExifImage& file, CString& out) {
  Field f;
  double seconds;
  if (ReadField(file, tsk::kTagExposureTime, f)) {
    if (f.den == 0) return 0;
    seconds = SignedQuotient(f);
  } else {
    if (!ReadField(file, tsk::kTagShutterSpeedValue, f)) return 0;
    seconds = std::exp2(-ShutterSpeedApex(f));  // APEX time value to seconds
  }
  if (seconds < 0.5 || std::isnan(seconds))
    FormatNumber(out, "1/%.0f", 1.0 / seconds);
  else
    FormatNumber(out, "%.1f", seconds);
  out += LoadText(IDS_SECONDS);
  return 1;
}

BOOL FNumberText(CExifImage& file, CString& out) {
  Field v;
  double f;
  if (ReadField(file, tsk::kTagFNumber, v)) {
    if (v.den == 0) return 0;
    f = Quotient(v);
  } else {
    if (!ReadField(file, tsk::kTagApertureValue, v)) return 0;
    f = std::exp2(0.5 * Quotient(v));  // APEX aperture value to f-number
  }
  FormatNumber(out, "f/%.1f", f);
  return 1;
}

// A file without an exposure bias gives 1 and leaves out as it was.
BOOL ExposureBiasText(CExifImage& file, CString& out) {
  Field f;
  if (!ReadField(file, tsk::kTagExposureBiasValue, f)) return 1;
  if (f.den == 0) return 0;
  // Adding +0.0 turns the -0.0 of 0/-1 into 0.0, shown as "+0.0 EV".
  double bias = SignedQuotient(f) + 0.0;
  CString text;
  FormatNumber(text, LoadText(IDS_EXPOSURE_BIAS), bias);
  if (bias < 0) {
    out = text;
  } else {
    CString signedText("+");
    signedText += text;
    out = signedText;
  }
  return 1;
}

// The text id of handle in the language of this thread's texts.
int DataString(void* handle, unsigned int id, CString& out) {
  g_szText[0] = '\0';
  if (id - EXIFSTR_DATE > EXIFSTR_EXPOSURE_BIAS - EXIFSTR_DATE) return tsk::ReportError(ERR_BAD_STRING_ID);

  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  CExifImage& file = *image;
  switch (id) {
    case EXIFSTR_DATE:
    case EXIFSTR_TIME:
      return DateOrTimeText(file, id, out);
    case EXIFSTR_FLASH:
      return FlashText(file, out);
    case EXIFSTR_SHUTTER_SPEED:
      return ShutterSpeedText(file, out);
    case EXIFSTR_APERTURE:
      return RationalText(file, tsk::kTagApertureValue, IDS_APERTURE, out);
    case EXIFSTR_FOCAL_LENGTH:
      return RationalText(file, tsk::kTagFocalLength, IDS_FOCAL_LENGTH, out);
    case EXIFSTR_FOCAL_35MM:
      return Focal35mmText(file, out);
    case EXIFSTR_DIMENSION:
      return DimensionText(file, out);
    case EXIFSTR_EXPOSURE_TIME:
      return ExposureTimeText(file, out);
    case EXIFSTR_FNUMBER:
      return FNumberText(file, out);
    default:
      return ExposureBiasText(file, out);
  }
}

}  // namespace

int tskExifGetDataString(void* handle, unsigned int id, CString& out) { return DataString(handle, id, out); }

int tskExifGetDataText(void* handle, unsigned int id, const char* language, char* buffer, size_t size,
                       size_t* length) {
  if (!buffer && size) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  struct LanguageScope {
    explicit LanguageScope(tsk::TextLanguage l) { t_language = l; }
    ~LanguageScope() { t_language = tsk::TextLanguage::kTable; }
  } scope(tsk::LanguageNamed(language, language && *language ? std::string() : tsk::MessagesLocaleName()));
  CString text;
  if (!DataString(handle, id, text)) return 0;
  // A file without an exposure bias: the export's 1 leaves its output as
  // it was, so there is no text to give.
  if (id == EXIFSTR_EXPOSURE_BIAS && text.IsEmpty()) return 0;
  const std::string s = text.str();
  if (length) *length = s.size();
  if (size) {
    const size_t n = s.size() < size ? s.size() : size - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}
