// The generic tag reader's exports (tessark/extra.h).
#include <cstring>
#include <string>

#include "base/errors.h"
#include "base/status.h"
#include "exif/tag_reader.h"
#include "exports/handle.h"
#include "tessark/extra.h"

namespace {

// The entry asked for, after the arguments every call shares are checked:
// null with a report for a bad argument or a failed read of its directory,
// null without one when absent.
const TIFF_ENTRY* Entry(void* handle, int directory, unsigned int tag, CExifImage*& file) {
  // Both ends of the directory range are valid. A handle that is not null but no longer registered
  // passes here and is caught by ImageOf below.
  if (!handle || directory < tsk::kDirIfd0 || directory > tsk::kDirInterop) {
    tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
    return nullptr;
  }
  // The cast to 16 bits below would fold a larger number onto a real tag: 0x10112 would be looked
  // up as 0x0112. Such a tag counts as absent, and the handle is then not looked up at all.
  if (tag > 0xFFFF) return nullptr;
  file = tsk::ImageOf(handle);
  if (!file) return nullptr;
  tsk::Status failure;
  // A null result means either an absent tag or a failed read; failure tells the two apart.
  const TIFF_ENTRY* e = tsk::FindTag(*file, directory, static_cast<uint16_t>(tag), &failure);
  if (!e) tsk::Report(failure);
  return e;
}

int BadArgument() { return tsk::ReportError(TSK_ERR_BAD_ARGUMENT); }

// Copies what fits of value into buffer (terminated when text is set) and
// stores the full length.
int CopyOut(const std::string& value, void* buffer, size_t size, size_t* length, bool text) {
  // Stored before the early return, so a call with size 0 learns the length needed. The terminator
  // is not counted: text of length 5 needs a buffer of 6.
  if (length) *length = value.size();
  if (size == 0) return 1;
  // Size is at least 1 here, so size - 1 cannot wrap. With size 4, the text "abcdef" is stored as
  // "abc" and a terminator, while as bytes it gives "abcd".
  const size_t n = text ? std::min(value.size(), size - 1) : std::min(value.size(), size);
  std::memcpy(buffer, value.data(), n);
  if (text) static_cast<char*>(buffer)[n] = '\0';
  // A shortened copy also gives 1; the caller detects it by comparing length with size.
  return 1;
}

}  // namespace

extern "C" {

int tskExifGetTagInfo(void* handle, int directory, unsigned int tag, unsigned int* type, unsigned int* count) {
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  if (!e) return 0;
  // Either output may be null when the caller does not want it.
  if (type) *type = e->type;
  if (count) *count = e->count;
  return 1;
}

int tskExifGetTagInteger(void* handle, int directory, unsigned int tag, unsigned int index, long long* value) {
  if (!value) return BadArgument();
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  tsk::TagNumber n;
  // The order matters: file may still be null when Entry finds nothing, so e is tested before file
  // is dereferenced. A value of another kind gives 0 without a report and leaves the output
  // untouched.
  if (!e || !tsk::Report(tsk::ReadTagNumber(*file, *e, index, n)) || n.kind != tsk::TagNumber::kInteger) return 0;
  *value = n.integer;
  return 1;
}

int tskExifGetTagRational(void* handle, int directory, unsigned int tag, unsigned int index, long long* numerator,
                          long long* denominator) {
  if (!numerator || !denominator) return BadArgument();
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  tsk::TagNumber n;
  // The pair is handed over as read, a zero denominator included; dividing is left to the caller.
  if (!e || !tsk::Report(tsk::ReadTagNumber(*file, *e, index, n)) || n.kind != tsk::TagNumber::kRational) return 0;
  *numerator = n.numerator;
  *denominator = n.denominator;
  return 1;
}

int tskExifGetTagNumber(void* handle, int directory, unsigned int tag, unsigned int index, double* value) {
  if (!value) return BadArgument();
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  tsk::TagNumber n;
  if (!e || !tsk::Report(tsk::ReadTagNumber(*file, *e, index, n))) return 0;
  switch (n.kind) {
    case tsk::TagNumber::kInteger: *value = static_cast<double>(n.integer); return 1;
    case tsk::TagNumber::kReal: *value = n.real; return 1;
    case tsk::TagNumber::kRational:
      // A pair such as 1/0 has no value as a double, so it gives 0 without a report.
      if (n.denominator == 0) return 0;
      *value = static_cast<double>(n.numerator) / static_cast<double>(n.denominator);
      return 1;
  }
  return 0;
}

int tskExifGetTagText(void* handle, int directory, unsigned int tag, char* buffer, size_t size, size_t* length) {
  if (!buffer && size) return BadArgument();
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  std::string text;
  if (!e || !tsk::Report(tsk::ReadTagText(*file, *e, text))) return 0;
  return CopyOut(text, buffer, size, length, true);
}

int tskExifGetTagBytes(void* handle, int directory, unsigned int tag, void* buffer, size_t size, size_t* length) {
  if (!buffer && size) return BadArgument();
  CExifImage* file = nullptr;
  const TIFF_ENTRY* e = Entry(handle, directory, tag, file);
  std::string bytes;
  if (!e || !tsk::Report(tsk::ReadTagBytes(*file, *e, bytes))) return 0;
  return CopyOut(bytes, buffer, size, length, false);
}

}  // extern "C"
