// Why the library gave no handle for a file.
#ifndef TESSARK_CLI_OPEN_FAILURE_H
#define TESSARK_CLI_OPEN_FAILURE_H

#include <cstddef>
#include <optional>
#include <string>

#include "error_text.h"

namespace tessark_cli {

// To be called right after a failed open of path (tskExifGetDataBegin or an
// export that opens path itself), with the error record cleared before it.
// Gives the library's report (with the OS's reason when the open itself was
// refused), or "not a JPEG file" when the file does not start like one.
// Empty for a JPEG file without Exif data, which is no fault.
std::optional<Failure> OpenFailure(const std::string& path);

// The same after a failed open of an image in memory (tskExifOpenMemory).
std::optional<Failure> OpenFailure(const void* data, size_t size);

// After a failed tskExifOpenImage of path (error record cleared before it):
// the library's report, or "not a JPEG file" (TSK_ERR_NOT_JPEG, which a
// directory walk passes over) when the file is of no container the library
// reads. Empty for an image without Exif data, no fault; its container
// (TSK_CONTAINER_) is stored in *container then.
std::optional<Failure> ImageOpenFailure(const std::string& path, int* container);
// The same after a failed tskExifOpenImageMemory.
std::optional<Failure> ImageOpenFailure(const void* data, size_t size, int* container);

// The text for a file that opened as JPEG but holds no Exif data.
inline constexpr const char* kNoExif = "a JPEG file without Exif data";

}  // namespace tessark_cli

#endif  // TESSARK_CLI_OPEN_FAILURE_H
