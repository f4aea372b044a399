// neskcomm: the common-services library shared by tessark and its host.
//
// It keeps the last error report of the calling thread and names a private
// temporary directory. The library reports through c32SetDLLErrInfo; a host
// reads the record with NeskGetLastErrInfo and clears it with NeskClearErrInfo.
#ifndef TESSARK_NESKCOMM_H
#define TESSARK_NESKCOMM_H

#if defined(NESK_BUILDING_LIBRARY)
#define NESK_API __attribute__((visibility("default")))
#else
#define NESK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { NESK_MAX_PATH = 260 };

// The last error reported on this thread.
typedef struct NESK_ERR_INFO {
  char message[NESK_MAX_PATH];  // the report's message, "" when it had none
  int hasMessage;               // 1 when the report carried a message
  int code;                     // error code (tessark: TSK_ERR_*)
  int detail;                   // third argument: 0, or 2 for an over-long path
  int moduleId;                 // reporting module (tessark: 16001)
  int severity;                 // fifth argument: 1 for every tessark report
  int category;                 // sixth argument: 1, or 8 for an over-long path
  unsigned int count;           // reports made since the last clear (0: none)
} NESK_ERR_INFO;

// Records an error report for this thread, replacing the previous one and
// adding one to its count, and keeps errno as the report's OS error number
// (see NeskGetLastOsError). message may be null. Always returns 1.
NESK_API int c32SetDLLErrInfo(const char* message, int code, int detail, int moduleId,
                              int severity, int category);

// Copies the last report of this thread into *out. Returns 1 when a report was
// made since the last clear, 0 otherwise (then *out is zeroed).
NESK_API int NeskGetLastErrInfo(NESK_ERR_INFO* out);

// The OS error number (an errno value) that goes with the last report of
// this thread: errno as it stood when c32SetDLLErrInfo was called. tessark
// sets it to the error of the OS call that failed (EWOULDBLOCK when an open
// failed because another open holds the file, ENOENT, EACCES, ...) and to 0
// for a failure that is no OS call's. 0 when nothing was reported since the
// last clear.
NESK_API int NeskGetLastOsError(void);

// Forgets this thread's report: the next NeskGetLastErrInfo returns 0.
NESK_API void NeskClearErrInfo(void);

// Writes the private temporary directory, ending with '/', into buf (at least
// NESK_MAX_PATH bytes). The directory is $TMPDIR (or /tmp) joined with
// "tessark-<uid>", created with mode 0700 when missing and refused when it
// is not a directory owned by the calling user or is open to others. Returns
// 1 on success; on failure buf holds "" and 0 is returned.
NESK_API int NeskGetVarneoTempDir(char* buf);

#ifdef __cplusplus
}
#endif

#endif  // TESSARK_NESKCOMM_H
