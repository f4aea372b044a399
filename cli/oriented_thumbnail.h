// A thumbnail that shows the way up its photo is shown: the thumbnail of
// a photo whose Orientation is not 1 is stored as the photo's pixels are
// (sideways for a portrait photo of most cameras), and a browser turns an
// image by the Orientation of its own Exif segment.
#ifndef TESSARK_CLI_ORIENTED_THUMBNAIL_H
#define TESSARK_CLI_ORIENTED_THUMBNAIL_H

#include <string>

namespace tessark_cli {

// jpeg with an Exif segment holding only Orientation put right after its
// start of image, for orientation 2 to 8; jpeg as it is for any other
// orientation and for bytes that do not start as a JPEG file. The pixels
// are not touched.
std::string WithOrientation(std::string jpeg, int orientation);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_ORIENTED_THUMBNAIL_H
