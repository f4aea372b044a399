// exiv2 reading the same fields through its Exif keys. Built as C++14: the
// 0.27 headers hand out std::auto_ptr.
#include <exiv2/exiv2.hpp>

#include "bench/readers.h"

namespace tsk::bench {
namespace {

// The result points into data, so it is valid only while the image that owns the data lives. A
// missing key gives null, which lets callers test and use the entry in one if.
const Exiv2::Exifdatum* Find(const Exiv2::ExifData& data, const char* key) {
  Exiv2::ExifData::const_iterator it = data.findKey(Exiv2::ExifKey(key));
  return it == data.end() ? nullptr : &*it;
}

}  // namespace

void QuietExiv2() { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); }

// The body is empty when the exiv2 headers do not define EXV_ENABLE_BMFF.
void EnableExiv2Bmff() {
#ifdef EXV_ENABLE_BMFF
  Exiv2::enableBMFF(true);
#endif
}

// Returns a sum that depends on the fields read, or 1 when exiv2 throws. A tag that is absent
// leaves its members of out as they came in.
uint64_t ReadExiv2(const char* path, Fields* out) {
  Fields local;
  Fields& f = out ? *out : local;
  try {
    // The false turns off exiv2's use of curl for remote paths.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
    image->readMetadata();
    const Exiv2::ExifData& data = image->exifData();
    f.opened = true;
    if (const Exiv2::Exifdatum* d = Find(data, "Exif.Image.Make")) {
      f.hasMake = true;
      f.make = d->toString();
    }
    if (const Exiv2::Exifdatum* d = Find(data, "Exif.Image.Model")) {
      f.hasModel = true;
      f.model = d->toString();
    }
    if (const Exiv2::Exifdatum* d = Find(data, "Exif.Photo.DateTimeOriginal")) {
      // "YYYY:MM:DD HH:MM:SS" is 19 characters; an empty text counts as no date.
      f.date = d->toString().substr(0, 19);
      f.hasDate = !f.date.empty();
    }
    if (const Exiv2::Exifdatum* d = Find(data, "Exif.Photo.Flash")) {
      if (d->count() > 0) {
        f.hasFlash = true;
        f.flash = d->toLong() & 1;  // bit 0: the flash fired
      }
    }
    // The order fixes the index in num and den: 0 is the aperture value, 4 the F-number. kTags in
    // read_libexif.cpp keeps the same order.
    static const char* const kKeys[Fields::kRationals] = {"Exif.Photo.ApertureValue", "Exif.Photo.ShutterSpeedValue",
                                                          "Exif.Photo.FocalLength", "Exif.Photo.ExposureTime",
                                                          "Exif.Photo.FNumber"};
    for (int i = 0; i < Fields::kRationals; ++i) {
      const Exiv2::Exifdatum* d = Find(data, kKeys[i]);
      // One rational takes 8 bytes, two 32-bit numbers; a shorter entry leaves hasRational[i]
      // unset.
      if (!d || d->size() < 8) continue;
      f.hasRational[i] = true;
      if (d->typeId() == Exiv2::unsignedRational) {
        // toRational would squeeze the unsigned numbers into signed ones.
        Exiv2::URational r(0, 0);
        // If the cast fails or the value is empty, r stays 0/0.
        const Exiv2::URationalValue* v = dynamic_cast<const Exiv2::URationalValue*>(&d->value());
        if (v && !v->value_.empty()) r = v->value_[0];
        f.num[i] = r.first;
        f.den[i] = r.second;
      } else {
        // Signed values keep their bits: -1/3 is stored as 4294967295/3.
        Exiv2::Rational r = d->toRational(0);
        f.num[i] = static_cast<uint32_t>(r.first);
        f.den[i] = static_cast<uint32_t>(r.second);
      }
    }
    const Exiv2::Exifdatum* x = Find(data, "Exif.Photo.PixelXDimension");
    const Exiv2::Exifdatum* y = Find(data, "Exif.Photo.PixelYDimension");
    if (x && y && x->count() > 0 && y->count() > 0) {
      f.hasDimensions = true;
      f.width = static_cast<uint32_t>(x->toLong());
      f.height = static_cast<uint32_t>(y->toLong());
    }
    // Looks only for the offset tag, not for the thumbnail's bytes.
    f.hasThumbnail = Find(data, "Exif.Thumbnail.JPEGInterchangeFormat") != nullptr;
  } catch (const std::exception&) {
    // Fields filled before the throw stay in out.
    return 1;
  }
  return f.make.size() + f.model.size() + f.date.size() + f.num[0] + f.den[4] + f.width + f.height;
}

}  // namespace tsk::bench
