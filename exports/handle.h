// The handles the exports hand out, and the one conversion from a handle to
// the object behind it.
//
// A handle is a token from a registry, not the object's address: a null,
// released or made-up handle is found out instead of being followed into
// memory, and a released handle never names a later one. The registry is
// safe to use from several threads; one handle still belongs to one thread
// at a time.
#ifndef TSK_EXPORTS_HANDLE_H
#define TSK_EXPORTS_HANDLE_H

#include <memory>

#include "tiff/exif_image.h"

namespace tsk {

// Registers image and returns its new handle; null, with ERR_MEMORY
// reported and the image destroyed, when the registry cannot grow.
void* RegisterImage(std::unique_ptr<CExifImage> image);

// Takes the image of handle out of the registry and hands it over; null,
// with TSK_ERR_BAD_ARGUMENT reported, for a handle the registry does not
// hold (null included).
std::unique_ptr<CExifImage> ReleaseImage(void* handle);

// The object behind handle. Null, with TSK_ERR_BAD_ARGUMENT reported, for a
// handle the registry does not hold: null, released, or never handed out.
CExifImage* ImageOf(void* handle);

}  // namespace tsk

#endif  // TSK_EXPORTS_HANDLE_H
