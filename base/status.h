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

  bool ok() const { return kind() == Kind::kOk; }
  explicit operator bool() const { return ok(); }
  // Whether the failure makes a report.
  bool reports() const { return kind() != Kind::kOk && kind() != Kind::kQuiet; }
  int code() const { return static_cast<int16_t>(static_cast<uint16_t>(word_ >> 16)); }
  int osError() const { return static_cast<int32_t>(static_cast<uint32_t>(word_ >> 32)); }
  const char* message() const { return message_; }
  bool replace() const { return kind() == Kind::kReplace; }
  bool notJpeg() const { return kind() == Kind::kNotJpeg; }

 private:
  enum class Kind : unsigned char { kOk, kQuiet, kCode, kReplace, kNotJpeg };
  Status(Kind kind, int code, int osError, const char* message)
      : word_(static_cast<uint64_t>(kind) | uint64_t(static_cast<uint16_t>(code)) << 16 |
              uint64_t(static_cast<uint32_t>(osError)) << 32),
        message_(message) {}
  Kind kind() const { return static_cast<Kind>(word_ & 0xFF); }

  // 16 bytes, trivially copyable: returned in two registers, so passing a
  // Status up costs what passing a BOOL does. The kind (bits 0-7), the code
  // (every library code fits 16 bits, bits 16-31) and the OS error (for
  // kReplace: the replace error, bits 32-63) share one word, so that a
  // status is made, copied and tested as one number.
  uint64_t word_ = 0;
  const char* message_ = nullptr;
};
static_assert(sizeof(Status) <= 16, "a Status is returned in registers");

// The report of a failure (s not ok), if it makes one; returns 0.
[[gnu::cold]] int ReportFailure(const Status& s);

// Makes the report s stands for, if any. Returns 1 for success, 0 for a
// failure: an export writes `return Report(Step(...));`. Success is one
// test in line, so that a query that succeeds costs no call for it.
inline int Report(const Status& s) { return s.ok() ? 1 : ReportFailure(s); }

}  // namespace tsk

#endif  // TSK_BASE_STATUS_H
