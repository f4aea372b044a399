// libexif reading the same fields, each from the directory it belongs in.
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-utils.h>

#include <cstring>

#include "bench/readers.h"

namespace tsk::bench {
namespace {

// Exif text may lack its final NUL, so the length is the first NUL or e->size, whichever comes
// first: "Canon" with its NUL has size 6 and gives 5 characters. A missing entry gives an empty
// string.
std::string Text(const ExifEntry* e) {
  if (!e || !e->data) return {};
  const char* s = reinterpret_cast<const char*>(e->data);
  return std::string(s, strnlen(s, e->size));
}

// Takes a SHORT or a LONG, since Exif allows either for the pixel dimensions. The entry holds raw
// bytes in the file's byte order, hence the order argument. On false, *out is left untouched.
bool Number(const ExifEntry* e, ExifByteOrder order, uint32_t* out) {
  if (!e || !e->data) return false;
  if (e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
    *out = exif_get_short(e->data, order);
    return true;
  }
  if (e->format == EXIF_FORMAT_LONG && e->size >= 4) {
    *out = exif_get_long(e->data, order);
    return true;
  }
  return false;
}

}  // namespace

// The loader reads the file up to the end of the Exif block. The data are
// then parsed without libexif's "fix to the standard" pass, which would add
// default values for missing mandatory tags and so invent fields.
uint64_t ReadLibexif(const char* path, Fields* out) {
  ExifLoader* loader = exif_loader_new();
  exif_loader_write_file(loader, path);
  const unsigned char* buf = nullptr;
  unsigned int size = 0;
  exif_loader_get_buf(loader, &buf, &size);
  // Without an Exif block there is nothing to parse: out is not touched and the result is 1, as
  // when ReadExiv2 fails.
  if (!buf || !size) {
    exif_loader_unref(loader);
    return 1;
  }
  ExifData* ed = exif_data_new();
  // Must come before the load, because the pass it turns off runs as part of loading.
  exif_data_unset_option(ed, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(ed, buf, size);
  // buf belongs to the loader, so the loader is released only after the load, which copies what it
  // keeps into ed.
  exif_loader_unref(loader);

  const ExifByteOrder order = exif_data_get_byte_order(ed);
  ExifContent* ifd0 = ed->ifd[EXIF_IFD_0];
  ExifContent* exif = ed->ifd[EXIF_IFD_EXIF];
  Fields local;
  Fields& f = out ? *out : local;
  f.opened = true;
  if (ExifEntry* e = exif_content_get_entry(ifd0, EXIF_TAG_MAKE)) {
    f.hasMake = true;
    f.make = Text(e);
  }
  if (ExifEntry* e = exif_content_get_entry(ifd0, EXIF_TAG_MODEL)) {
    f.hasModel = true;
    f.model = Text(e);
  }
  if (ExifEntry* e = exif_content_get_entry(exif, EXIF_TAG_DATE_TIME_ORIGINAL)) {
    f.date = Text(e).substr(0, 19);
    f.hasDate = !f.date.empty();
  }
  uint32_t flash;
  if (Number(exif_content_get_entry(exif, EXIF_TAG_FLASH), order, &flash)) {
    f.hasFlash = true;
    f.flash = flash & 1;  // bit 0: the flash fired
  }
  static const ExifTag kTags[Fields::kRationals] = {EXIF_TAG_APERTURE_VALUE, EXIF_TAG_SHUTTER_SPEED_VALUE,
                                                    EXIF_TAG_FOCAL_LENGTH, EXIF_TAG_EXPOSURE_TIME,
                                                    EXIF_TAG_FNUMBER};
  for (int i = 0; i < Fields::kRationals; ++i) {
    ExifEntry* e = exif_content_get_entry(exif, kTags[i]);
    if (!e || !e->data || e->size < 8) continue;
    f.hasRational[i] = true;
    // Signed numbers are cast bit for bit, so -1/3 gives 4294967295/3, as in ReadExiv2. An entry
    // of another format with 8 bytes or more is read as unsigned.
    if (e->format == EXIF_FORMAT_SRATIONAL) {
      ExifSRational r = exif_get_srational(e->data, order);
      f.num[i] = static_cast<uint32_t>(r.numerator);
      f.den[i] = static_cast<uint32_t>(r.denominator);
    } else {
      ExifRational r = exif_get_rational(e->data, order);
      f.num[i] = r.numerator;
      f.den[i] = r.denominator;
    }
  }
  // True only if both are readable. With a width but no height, f.width is still set and enters
  // the sum.
  f.hasDimensions = Number(exif_content_get_entry(exif, EXIF_TAG_PIXEL_X_DIMENSION), order, &f.width) &&
                    Number(exif_content_get_entry(exif, EXIF_TAG_PIXEL_Y_DIMENSION), order, &f.height);
  // ed->data and ed->size describe the thumbnail's bytes, so this asks for the data itself, not
  // just a tag.
  f.hasThumbnail = ed->data && ed->size;
  uint64_t sum = f.make.size() + f.model.size() + f.date.size() + f.num[0] + f.den[4] + f.width + f.height;
  // Entries are borrowed from ed, so it is released last; f holds its own copies.
  exif_data_unref(ed);
  return sum;
}

}  // namespace tsk::bench
