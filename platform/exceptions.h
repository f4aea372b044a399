// The exception family of the platform layer. File and memory failures are
// thrown as values of these types and caught as CException at the lowest
// level of the library that reads, seeks, writes or allocates.
#ifndef TSK_PLATFORM_EXCEPTIONS_H
#define TSK_PLATFORM_EXCEPTIONS_H

#include <string>

class CException {
 public:
  virtual ~CException() = default;
  virtual const char* What() const { return "exception"; }
};

// A file operation failed. osError is the errno value, 0 when none applies.
class CFileException : public CException {
 public:
  enum Cause { generic, fileNotFound, accessDenied, sharingViolation, badSeek, hardIO, endOfFile, diskFull };
  CFileException(Cause cause, int osError) : cause_(cause), osError_(osError) {}
  Cause GetCause() const { return cause_; }
  int GetOsError() const { return osError_; }
  const char* What() const override { return "file exception"; }

 private:
  Cause cause_;
  int osError_;
};

// An allocation failed.
class CMemoryException : public CException {
 public:
  const char* What() const override { return "out of memory"; }
};

#endif  // TSK_PLATFORM_EXCEPTIONS_H
