/*
 * Sends a command's output to descriptor 1 when the name means standard output, else to a file
 * through the library, and turns a failure of either into a reason in words.
 */
#include "output_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "error_text.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {

bool IsStandardOutput(const std::string& output) {
  return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" || output == "/proc/self/fd/1";
}

std::string WriteToStandardOutput(const void* data, size_t size) {
  // Text still buffered in stdio must leave first, or it would land after the bytes written
  // straight to the descriptor.
  if (std::fflush(stdout) != 0) return std::strerror(errno);
  const char* p = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(STDOUT_FILENO, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    // write may take only a part: 10 of 25 bytes leave 15 for the next round.
    done += static_cast<size_t>(n);
  }
  return {};
}

std::string WriteOutput(const std::string& output, const void* data, size_t size) {
  if (IsStandardOutput(output)) return WriteToStandardOutput(data, size);
  // A report left by an earlier call could otherwise be read below as this write's reason.
  ClearError();
  if (tskWriteFile(output.c_str(), data, size)) return {};
  // The library's report carries the reason as its message.
  NESK_ERR_INFO info;
  if (NeskGetLastErrInfo(&info) && info.hasMessage) {
    std::string reason(info.message, strnlen(info.message, sizeof info.message));
    if (!reason.empty()) return reason;
  }
  return ErrorWords(TSK_ERR_FILE_IO);
}

}  // namespace tessark_cli
