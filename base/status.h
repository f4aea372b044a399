// What a step of the parsing core found: success, or one failure with what
// its report will say. The core returns a Status and reports nothing; the
// export that called it makes the one report (tsk::Report), so a failure is
// reported once, at one level, whatever path it travelled.
#ifndef TSK_BASE_STATUS_H
#define TSK_BASE_STATUS_H

#include <cstdint>

namespace tsk {

class Status {
 public:
  // Success.
  Status() = default;
  static Status Ok() { return Status(); }
  // A failure that makes no report: nothing is wrong with the call, the
  // answer is simply "no" (no Exif segment, a value that is not there).
  static Status Quiet() { return Status(Kind::kQuiet, 0, 0, nullptr); }
  // A failure with error code `code` and the OS error number that goes with
  // it. Error(code) takes the OS error of the file exception being handled
  // when it is made inside a handler, 0 otherwise, as the report would.
  static Status Error(int code);
  static Status OsError(int code, int osError) { return Status(Kind::kCode, code, osError, nullptr); }
  // A failure with a message text (a literal: it is kept by address).
  static Status Message(const char* message, int code) { return Status(Kind::kCode, code, 0, message); }
  // ERR_NOT_JPEG with the module's text for it: a JPEG-only operation was
  // given another image, or no image.
  static Status NotJpeg() { return Status(Kind::kNotJpeg, 0, 0, nullptr); }
  // An output that could not be written or replaced: error is an errno value
  // or a platform/atomic_file.h result, reported as ReportReplaceError does.
  static Status Replace(int error) { return Status(Kind::kReplace, 0, error, nullptr); }

  bool ok() const { return kind_ == Kind::kOk; }
  explicit operator bool() const { return ok(); }
  // Whether the failure makes a report.
  bool reports() const { return kind_ != Kind::kOk && kind_ != Kind::kQuiet; }
  int code() const { return code_; }
  int osError() const { return osError_; }
  const char* message() const { return message_; }
  bool replace() const { return kind_ == Kind::kReplace; }
  bool notJpeg() const { return kind_ == Kind::kNotJpeg; }

 private:
  enum class Kind : unsigned char { kOk, kQuiet, kCode, kReplace, kNotJpeg };
  Status(Kind kind, int code, int osError, const char* message)
      : kind_(kind), code_(static_cast<int16_t>(code)), osError_(osError), message_(message) {}

  // 16 bytes, trivially copyable: returned in two registers, so passing a
  // Status up costs what passing a BOOL does.
  Kind kind_ = Kind::kOk;
  int16_t code_ = 0;  // every library error code fits
  int osError_ = 0;   // for kReplace: the replace error
  const char* message_ = nullptr;
};
static_assert(sizeof(Status) <= 16, "a Status is returned in registers");

// Makes the report s stands for, if any. Returns 1 for success, 0 for a
// failure: an export writes `return Report(Step(...));`.
int Report(const Status& s);

}  // namespace tsk

#endif  // TSK_BASE_STATUS_H
