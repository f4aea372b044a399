// What a file holds when it is no image the library reads, told by its first
// bytes, for the words of the failure.
#ifndef TESSARK_CLI_CONTENT_KIND_H
#define TESSARK_CLI_CONTENT_KIND_H

#include <cstddef>

namespace tessark_cli {

// "an empty file", "text", "an MP4 video", "a GIF image", ... for the first
// n bytes of a file (n is at most kContentHeadSize; fewer for a shorter
// file); null when nothing is recognised.
const char* ContentKind(const unsigned char* head, size_t n);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_CONTENT_KIND_H
